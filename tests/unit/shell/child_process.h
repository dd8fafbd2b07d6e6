#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Runs start-up in a child process, since run_shell ends the process it runs in, and
// collects how that process ended, what it wrote to standard error and the trace lines it
// sent back.
namespace shell_test {

enum class StandardError {
    // A pipe that the parent reads to the end.
    captured,
    // No standard error at all, as for a program started from the desktop.
    closed,
    // A pipe whose reader has already gone, so every write to it meets a broken pipe.
    reader_gone,
};

struct ChildOutcome {
    bool exited = false;
    int exit_code = -1;
    // The signal that ended the child, when it did not exit.
    int signal = 0;
    std::string standard_error;
    std::vector<std::string> trace;
};

// Forks; the child sets up its standard error, runs `body` the way the program's entry point
// runs run_shell (an exception that reaches it ends the process with 101), and ends with 98
// should `body` return. The parent waits for the child and returns what it saw. Call it only
// while the test process runs no other thread.
ChildOutcome run_in_child(const std::function<void()>& body,
                          StandardError standard_error = StandardError::captured);

// In the child: sends one line to the parent's trace. Safe from any thread.
void trace(std::string_view line);

// The report that raise_fatal writes, with each source position cut to the file's base name
// ("thread 'main' failed at /x/y/run_shell.cpp:71:" reads "thread 'main' failed at
// run_shell.cpp:"), so that tests can compare whole texts without pinning line numbers.
std::string without_line_numbers(const std::string& text);

} // namespace shell_test
