#pragma once

#include <exception>
#include <source_location>
#include <string>
#include <string_view>

namespace oriel {

// A fatal start-up error. Raising one writes the report to standard error at once (so the
// text survives even if the stack is never unwound), then the exception carries the failure
// to the entry point, which ends the process with exit code 101.
class FatalError : public std::exception {
  public:
    explicit FatalError(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    std::string message_;
};

inline constexpr int fatal_exit_code = 101;

// Writes the fatal-error report for `message` and throws FatalError.
[[noreturn]] void raise_fatal(std::string message,
                              std::source_location where = std::source_location::current());

// Formats the report that raise_fatal writes: the failing thread, the source position and
// the message. Kept separate so that the framing is one piece of code.
std::string fatal_report(std::string_view thread_name, std::string_view message,
                         const std::source_location& where);

// Writes text to standard error. Never fails loudly: with no standard error, or a closed
// pipe, the text is dropped and the caller carries on.
void write_stderr(std::string_view text) noexcept;

// The name of the calling thread as this process knows it ("main" for the thread that
// entered the program).
std::string current_thread_name();
void set_current_thread_name(std::string name);

} // namespace oriel
