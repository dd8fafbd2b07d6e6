#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelmarin {

// The variables of a process environment, as the environment file reader sees them. Values
// are raw bytes, since an inherited value need not be UTF-8 and the reader has to tell the two
// apart.
class Environment {
  public:
    virtual ~Environment() = default;

    virtual std::optional<std::string> get(std::string_view name) const = 0;

    // Returns false when the environment refuses the name or the value (a NUL in either, for
    // example); nothing is changed then.
    virtual bool set(std::string_view name, std::string_view value) = 0;

    // The bytes that the variables take, each counted as environment_entry_size counts it.
    virtual std::size_t used_size() const = 0;
    // The most bytes the variables may take so that child processes can still be started.
    virtual std::size_t capacity() const = 0;
};

// The environment of this process.
Environment& process_environment();

} // namespace pelmarin
