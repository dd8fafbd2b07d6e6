#pragma once

#include <exception>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <version>

namespace oriel {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
// clang 14 with libstdc++ 12 has the header but not the type; the builtins give the same.
struct SourceLocation {
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            unsigned line = __builtin_LINE()) noexcept {
        SourceLocation where;
        where.file_ = file;
        where.line_ = line;
        return where;
    }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr unsigned line() const noexcept { return line_; }

  private:
    const char* file_ = "";
    unsigned line_ = 0;
};
#endif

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
                              SourceLocation where = SourceLocation::current());

// Formats the report that raise_fatal writes: the failing thread, the source position and
// the message. Kept separate so that the framing is one piece of code.
std::string fatal_report(std::string_view thread_name, std::string_view message,
                         const SourceLocation& where);

// Runs the program's body as its entry point should: a FatalError that reaches it has been
// reported already; any other exception that gets this far (or ends a thread, where it would
// call std::terminate) is written as the fatal report. Returns the fatal exit code for the
// entry point to end with; the body normally ends the process itself.
int run_entry_point(const std::function<void()>& body) noexcept;

// Writes text to standard error. Never fails loudly: with no standard error, or a closed
// pipe, the text is dropped and the caller carries on.
void write_stderr(std::string_view text) noexcept;

// The name of the calling thread as this process knows it ("main" for the thread that
// entered the program).
std::string current_thread_name();
void set_current_thread_name(std::string name);

} // namespace oriel
