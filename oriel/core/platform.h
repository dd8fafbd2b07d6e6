#pragma once

#include "oriel/core/expected.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// The few operating-system services that the portable core needs, implemented once per
// platform (oriel/posix for Linux, oriel/windows for Windows).
namespace oriel::platform {

// Writes all of `text` to standard error. A missing or closed standard error, or a pipe
// whose reader is gone, drops the text without raising a signal or an error.
void write_stderr(std::string_view text) noexcept;

// Tells the user of the fatal error that ends the program, where standard error is not what
// they read: a program of the Windows GUI subsystem started from the desktop has none, so it
// shows a message box (and waits for it). Elsewhere the desktop keeps standard error in its
// journal, and nothing more is shown.
void show_fatal_error(std::string_view message) noexcept;

// Names the calling thread in the operating system (truncated to what it allows).
void name_current_thread(std::string_view name) noexcept;

// Fills `out` from the operating system's random source; ends the process if that fails,
// since nothing safe can be done without randomness.
void random_bytes(std::span<std::uint8_t> out);

// A thread with a chosen name and stack size.
class Thread {
  public:
    virtual ~Thread() = default;
    // Waits for the thread to end.
    virtual void join() = 0;
};

Expected<std::unique_ptr<Thread>> spawn_thread(std::string name, std::size_t stack_size,
                                               std::function<void()> body);

// Removes the variable `name` from the process environment, for this process and for what it
// starts from now on.
void unset_environment_variable(std::string_view name) noexcept;

// Ends the process at once with `code`, after flushing standard error.
[[noreturn]] void exit_now(int code) noexcept;

} // namespace oriel::platform
