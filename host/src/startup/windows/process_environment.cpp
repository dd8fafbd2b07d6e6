#include "startup/environment.h"
#include "startup/windows/windows_environment.h"

#include <memory>
#include <windows.h>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide strings must be UTF-16");

namespace pelmarin {
namespace {

const wchar_t* wide(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}

EnvironmentCalls win32_calls() {
    EnvironmentCalls calls;
    calls.get_variable = [](const char16_t* name, char16_t* buffer, std::uint32_t size) {
        return static_cast<std::uint32_t>(
            GetEnvironmentVariableW(wide(name), reinterpret_cast<wchar_t*>(buffer), size));
    };
    calls.set_variable = [](const char16_t* name, const char16_t* value) {
        return SetEnvironmentVariableW(wide(name), wide(value)) != 0;
    };
    calls.last_error = [] { return static_cast<std::uint32_t>(GetLastError()); };
    calls.set_last_error = [](std::uint32_t error) { SetLastError(error); };
    calls.strings = [] { return reinterpret_cast<char16_t*>(GetEnvironmentStringsW()); };
    calls.free_strings = [](char16_t* block) {
        FreeEnvironmentStringsW(reinterpret_cast<wchar_t*>(block));
    };
    return calls;
}

} // namespace

Environment& process_environment() {
    static const std::unique_ptr<Environment> environment = make_windows_environment(win32_calls());
    return *environment;
}

} // namespace pelmarin
