#include "oriel/core/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

namespace oriel::platform {

namespace {

// A GUI program is often started with no useful standard error, or with one whose reader
// has gone away; a write must never kill the process with SIGPIPE.
void ignore_broken_pipes() noexcept {
    static const bool done = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)done;
}

std::string system_error_text(int code) {
    char buffer[256];
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(code) + ")";
}

class PosixThread final : public Thread {
  public:
    explicit PosixThread(pthread_t handle) : handle_(handle) {}
    ~PosixThread() override {
        if (joinable_)
            pthread_detach(handle_);
    }
    void join() override {
        if (joinable_) {
            pthread_join(handle_, nullptr);
            joinable_ = false;
        }
    }

  private:
    pthread_t handle_;
    bool joinable_ = true;
};

struct ThreadStart {
    std::string name;
    std::function<void()> body;
};

void* thread_main(void* argument) {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
    name_current_thread(start->name);
    start->body();
    return nullptr;
}

} // namespace

void show_fatal_error(std::string_view) noexcept {}

void unset_environment_variable(std::string_view name) noexcept {
    try {
        ::unsetenv(std::string(name).c_str());
    } catch (...) {
        // Out of memory for a short name: nothing can be done, and the start goes on.
    }
}

void write_stderr(std::string_view text) noexcept {
    ignore_broken_pipes();
    while (!text.empty()) {
        ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void name_current_thread(std::string_view name) noexcept {
    // Linux keeps at most 15 bytes of a thread name.
    char buffer[16] = {};
    std::memcpy(buffer, name.data(), std::min(name.size(), sizeof buffer - 1));
    pthread_setname_np(pthread_self(), buffer);
}

void random_bytes(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            write_stderr(
                "the operating system's random source failed: " + system_error_text(errno) + "\n");
            std::abort();
        }
        filled += static_cast<std::size_t>(got);
    }
}

Expected<std::unique_ptr<Thread>> spawn_thread(std::string name, std::size_t stack_size,
                                               std::function<void()> body) {
    pthread_attr_t attributes;
    if (int code = pthread_attr_init(&attributes); code != 0)
        return fail(system_error_text(code));
    auto start = std::make_unique<ThreadStart>(ThreadStart{std::move(name), std::move(body)});
    pthread_t handle;
    int code = pthread_attr_setstacksize(&attributes, stack_size);
    if (code == 0)
        code = pthread_create(&handle, &attributes, thread_main, start.get());
    pthread_attr_destroy(&attributes);
    if (code != 0)
        return fail(system_error_text(code));
    start.release();
    return std::unique_ptr<Thread>(std::make_unique<PosixThread>(handle));
}

void exit_now(int code) noexcept {
    std::fflush(stderr);
    std::_Exit(code);
}

} // namespace oriel::platform
