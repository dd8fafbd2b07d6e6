#pragma once

#include <cstddef>
#include <string_view>

namespace pelmarin {

// What one variable costs in the space that a new process gets for its arguments and its
// environment together: "NAME=value", its terminating NUL and the pointer to it.
std::size_t environment_entry_size(std::string_view name, std::string_view value);

// Room kept free for the arguments of child processes and the variables that the engine and
// its libraries add when they start them.
inline constexpr std::size_t environment_reserve = 128 * 1024;

// How large the environment may grow when a new process gets `argument_space` bytes for its
// arguments and environment, so that child processes can still be started with it.
std::size_t environment_capacity(std::size_t argument_space);

// Whether replacing a variable whose entry costs `old_entry` bytes (0 for a new one) by one
// costing `new_entry` keeps an environment that uses `used` bytes within `capacity`.
bool environment_fits(std::size_t used, std::size_t capacity, std::size_t old_entry,
                      std::size_t new_entry);

} // namespace pelmarin
