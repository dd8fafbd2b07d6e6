#include "oriel/core/fatal.h"

#include "oriel/core/platform.h"

namespace oriel {

namespace {
thread_local std::string thread_name = "main";
}

std::string current_thread_name() {
    return thread_name;
}

void set_current_thread_name(std::string name) {
    platform::name_current_thread(name);
    thread_name = std::move(name);
}

std::string fatal_report(std::string_view thread, std::string_view message,
                         const SourceLocation& where) {
    std::string report = "thread '";
    report += thread;
    report += "' failed at ";
    report += where.file_name();
    report += ':';
    report += std::to_string(where.line());
    report += ":\n";
    report += message;
    report += '\n';
    return report;
}

void write_stderr(std::string_view text) noexcept {
    platform::write_stderr(text);
}

namespace {

// The report for an exception that no handler caught. A FatalError has been reported when
// it was raised.
void report_escaped(std::exception_ptr error, const SourceLocation& where) noexcept {
    try {
        std::rethrow_exception(error);
    } catch (const FatalError& failure) {
        platform::show_fatal_error(failure.what());
    } catch (const std::exception& failure) {
        write_stderr(fatal_report(thread_name, failure.what(), where));
        platform::show_fatal_error(failure.what());
    } catch (...) {
        write_stderr(fatal_report(thread_name, "an exception of unknown type", where));
        platform::show_fatal_error("an exception of unknown type");
    }
}

[[noreturn]] void on_terminate() noexcept {
    if (std::exception_ptr error = std::current_exception())
        report_escaped(error, SourceLocation::current());
    else
        write_stderr(
            fatal_report(thread_name, "the program was terminated", SourceLocation::current()));
    platform::exit_now(fatal_exit_code);
}

} // namespace

int run_entry_point(const std::function<void()>& body) noexcept {
    std::set_terminate(on_terminate);
    try {
        body();
    } catch (...) {
        report_escaped(std::current_exception(), SourceLocation::current());
    }
    return fatal_exit_code;
}

void raise_fatal(std::string message, SourceLocation where) {
    write_stderr(fatal_report(thread_name, message, where));
    throw FatalError(std::move(message));
}

} // namespace oriel
