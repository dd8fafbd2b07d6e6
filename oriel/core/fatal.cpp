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

void raise_fatal(std::string message, SourceLocation where) {
    write_stderr(fatal_report(thread_name, message, where));
    throw FatalError(std::move(message));
}

} // namespace oriel
