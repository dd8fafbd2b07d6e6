#pragma once

#include "oriel/core/backend.h"
#include "oriel/core/task_runtime.h"

#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

namespace oriel::win32 {

class SingleInstance;
class WebEngine;
class Win32Window;

// The Win32 message loop on the main thread, top-level windows from their settings, tasks on
// the system thread pool. The web view inside each window comes from a WebEngine.
class Win32Backend final : public Backend, public TaskRuntime {
  public:
    explicit Win32Backend(std::unique_ptr<WebEngine> engine);
    ~Win32Backend() override;

    Expected<InstanceRole> initialise(const Identity& identity) override;
    int run(std::function<void()> on_ready) override;
    Expected<std::unique_ptr<BackendWindow>> create_window(const WindowSpec& window_spec,
                                                           WindowServices services) override;
    void post_to_main(std::function<void()> task) override;
    TaskRuntime& tasks() override { return *this; }
    std::string own_origin(const WindowSpec& window_spec) const override;
    void random_bytes(std::span<std::uint8_t> out) override;
    void spawn(std::function<void()> task) override;

    // Runs `body` for a message from the system. An exception cannot cross the system's
    // frames, so it is kept, the loop is asked to stop, and run() rethrows it.
    template <class F> void guarded(F&& body) noexcept {
        try {
            body();
        } catch (...) {
            fail_loop(std::current_exception());
        }
    }

    bool on_main_thread() const;
    const std::string& identifier() const { return identifier_; }
    // A window is being destroyed; once every window is, the process is on its way out.
    void window_going();
    void window_destroyed();
    void run_posted_tasks();

    void fail_loop(std::exception_ptr error) noexcept;

  private:
    std::unique_ptr<WebEngine> engine_;
    // A message-only window that receives the wake-ups of post_to_main.
    void* message_window_ = nullptr;
    unsigned long main_thread_ = 0;
    std::mutex tasks_mutex_;
    std::deque<std::function<void()>> posted_;
    std::exception_ptr failure_;
    std::unique_ptr<SingleInstance> instance_;
    int open_windows_ = 0;
    int going_windows_ = 0;
    std::string identifier_;
    // The main thread joined a single-threaded COM apartment here, and leaves it at the end.
    bool in_apartment_ = false;
};

// Hands a failure inside a message to the backend whose loop runs on this thread, as
// Win32Backend::guarded does, for parts that are made before the backend and know none.
// Without a running loop the program cannot go on, and ends.
void fail_running_loop(std::exception_ptr error) noexcept;

} // namespace oriel::win32
