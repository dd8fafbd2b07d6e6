#pragma once

#include "oriel/core/backend.h"
#include "oriel/core/task_runtime.h"
#include "oriel/core/website_data.h"

#include <exception>
#include <memory>
#include <vector>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _GThreadPool GThreadPool;

namespace oriel::gtk {

class GtkDownloads;
class GtkShellWindow;
class SingleInstance;

class GtkBackend final : public Backend, public TaskRuntime {
  public:
    GtkBackend();
    ~GtkBackend() override;

    Expected<InstanceRole> initialise(const Identity& identity) override;
    int run(std::function<void()> on_ready) override;
    Expected<std::unique_ptr<BackendWindow>> create_window(const WindowSpec& window_spec,
                                                           WindowServices services) override;
    void post_to_main(std::function<void()> task) override;
    TaskRuntime& tasks() override { return *this; }
    std::string own_origin(const WindowSpec& window_spec) const override;
    void random_bytes(std::span<std::uint8_t> out) override;
    void spawn(std::function<void()> task) override;

    // Runs `body` for a callback from GTK. An exception cannot cross GTK's C frames, so it
    // is kept, the loop is asked to stop, and run() rethrows it.
    template <class F> void guarded(F&& body) noexcept {
        try {
            body();
        } catch (...) {
            fail_loop(std::current_exception());
        }
    }

    void window_destroyed(GtkShellWindow* window);
    // A window has begun to leave. Once every window is leaving, a new start of the program
    // is no longer this process's to answer: it would only bring forward windows that go.
    void window_leaving();
    // Closes every window for a termination signal.
    void close_for_signal();
    WebKitWebContext* web_context();
    GtkDownloads& downloads();

  private:
    void fail_loop(std::exception_ptr error) noexcept;

    std::unique_ptr<SingleInstance> instance_;
    WebsiteDataFolders website_data_;
    WebKitWebContext* context_ = nullptr;
    std::unique_ptr<GtkDownloads> downloads_;
    GThreadPool* pool_ = nullptr;
    std::exception_ptr failure_;
    int open_windows_ = 0;
    std::vector<GtkShellWindow*> windows_;
    bool loop_running_ = false;
};

} // namespace oriel::gtk
