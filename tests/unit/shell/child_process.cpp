#include "child_process.h"

#include "oriel/core/fatal.h"
#include "oriel/core/platform.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <regex>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace shell_test {

namespace {

int trace_descriptor = -1;

void write_all(int descriptor, std::string_view text) {
    while (!text.empty()) {
        ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe make_pipe() {
    int ends[2];
    if (::pipe(ends) != 0)
        throw std::runtime_error("pipe failed");
    return {ends[0], ends[1]};
}

[[noreturn]] void child_main(const std::function<void()>& body, StandardError standard_error,
                             Pipe error_pipe, Pipe trace_pipe) {
    ::close(error_pipe.read);
    ::close(trace_pipe.read);
    trace_descriptor = trace_pipe.write;
    switch (standard_error) {
    case StandardError::captured:
        ::dup2(error_pipe.write, STDERR_FILENO);
        break;
    case StandardError::closed:
        ::close(STDERR_FILENO);
        break;
    case StandardError::reader_gone: {
        Pipe orphan = make_pipe();
        ::close(orphan.read);
        ::dup2(orphan.write, STDERR_FILENO);
        ::close(orphan.write);
        break;
    }
    }
    ::close(error_pipe.write);
    bool returned = false;
    const int code = oriel::run_entry_point([&] {
        body();
        returned = true;
    });
    ::_exit(returned ? 98 : code);
}

// Reads both pipes to their ends together, so that a child filling one cannot stall.
void read_both(int error_descriptor, int trace_descriptor_in, std::string& error_text,
               std::string& trace_text) {
    pollfd watched[2] = {{error_descriptor, POLLIN, 0}, {trace_descriptor_in, POLLIN, 0}};
    std::string* sinks[2] = {&error_text, &trace_text};
    int open = 2;
    while (open > 0) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (watched[i].fd < 0 || watched[i].revents == 0)
                continue;
            char buffer[4096];
            ssize_t got = ::read(watched[i].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                ::close(watched[i].fd);
                watched[i].fd = -1;
                --open;
                continue;
            }
            sinks[i]->append(buffer, static_cast<std::size_t>(got));
        }
    }
}

} // namespace

ChildOutcome run_in_child(const std::function<void()>& body, StandardError standard_error) {
    Pipe error_pipe = make_pipe();
    Pipe trace_pipe = make_pipe();
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0)
        child_main(body, standard_error, error_pipe, trace_pipe);

    ::close(error_pipe.write);
    ::close(trace_pipe.write);
    ChildOutcome outcome;
    std::string trace_text;
    read_both(error_pipe.read, trace_pipe.read, outcome.standard_error, trace_text);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        outcome.exited = true;
        outcome.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    std::size_t start = 0;
    while (start < trace_text.size()) {
        std::size_t end = trace_text.find('\n', start);
        if (end == std::string::npos)
            end = trace_text.size();
        outcome.trace.push_back(trace_text.substr(start, end - start));
        start = end + 1;
    }
    return outcome;
}

void trace(std::string_view line) {
    // One write per line: pipe writes this small are never interleaved.
    std::string text(line);
    text += '\n';
    write_all(trace_descriptor, text);
}

std::string without_line_numbers(const std::string& text) {
    static const std::regex position(R"(failed at (?:[^\n]*/)?([^/\n]+):[0-9]+:\n)");
    return std::regex_replace(text, position, "failed at $1:\n");
}

} // namespace shell_test
