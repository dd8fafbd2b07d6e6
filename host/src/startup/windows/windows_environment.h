#pragma once

#include "startup/environment.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace pelmarin {

// The Win32 calls that a Windows process reads and changes its environment with, in a table,
// so that the reader built on them runs (and is checked, over calls that record) anywhere.
// Strings are UTF-16 and null-terminated, as the wide calls take them.
struct EnvironmentCalls {
    // GetEnvironmentVariableW: the value's length when it fits in `size` units with its null,
    // the size needed (null included) when it does not, 0 for an empty or missing value.
    std::function<std::uint32_t(const char16_t* name, char16_t* buffer, std::uint32_t size)>
        get_variable;
    // SetEnvironmentVariableW.
    std::function<bool(const char16_t* name, const char16_t* value)> set_variable;
    // GetLastError and SetLastError.
    std::function<std::uint32_t()> last_error;
    std::function<void(std::uint32_t)> set_last_error;
    // GetEnvironmentStringsW, a block of "name=value" strings ended by an empty one, and
    // FreeEnvironmentStringsW, which gives it back.
    std::function<char16_t*()> strings;
    std::function<void(char16_t*)> free_strings;
};

inline constexpr std::uint32_t error_success = 0;
inline constexpr std::uint32_t error_envvar_not_found = 203;

// The environment as the calls give it. Values are handed to the reader as UTF-8, except that
// a lone surrogate stays ill-formed, so that a value which is not Unicode is still told apart
// from one that is.
std::unique_ptr<Environment> make_windows_environment(EnvironmentCalls calls);

} // namespace pelmarin
