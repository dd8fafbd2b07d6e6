#pragma once

#include "oriel/core/backend.h"
#include "oriel/core/task_runtime.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace oriel::headless {

class HeadlessWebView final : public WebView {
  public:
    explicit HeadlessWebView(std::string label) : label_(std::move(label)) {}
    std::string_view label() const override { return label_; }
    Expected<void> evaluate_script(std::string script) override;

    std::vector<std::string> evaluated_scripts() const;
    std::optional<std::string> evaluation_error;

  private:
    std::string label_;
    mutable std::mutex mutex_;
    std::vector<std::string> scripts_;
};

class HeadlessWindow final : public BackendWindow {
  public:
    HeadlessWindow(WindowSpec spec, WindowServices services);
    std::string_view label() const override { return spec_.label; }
    std::vector<WebView*> webviews() override;

    const WindowSpec& spec() const { return spec_; }
    const WindowServices& services() const { return services_; }
    // Adds another web view to the window, as a window hosting several views would have.
    HeadlessWebView& add_webview(std::string label);

  private:
    WindowSpec spec_;
    WindowServices services_;
    std::vector<std::unique_ptr<HeadlessWebView>> webviews_;
};

// Records what the shell asks of the platform. Its event loop runs the ready event, then
// every queued task, and ends as if the last window had been closed.
class HeadlessBackend final : public Backend, public TaskRuntime {
  public:
    struct Log {
        std::vector<std::string> events;
        std::vector<HeadlessWindow*> windows;
    };

    explicit HeadlessBackend(std::shared_ptr<Log> log = std::make_shared<Log>());

    int run(std::function<void()> on_ready) override;
    Expected<std::unique_ptr<BackendWindow>> create_window(const WindowSpec& spec,
                                                           WindowServices services) override;
    void post_to_main(std::function<void()> task) override;
    TaskRuntime& tasks() override { return *this; }
    std::string own_origin(const WindowSpec&) const override { return "oriel://localhost"; }
    void random_bytes(std::span<std::uint8_t> out) override;
    void spawn(std::function<void()> task) override;

    // Makes create_window fail with `message` for windows labelled `label`.
    void fail_window(std::string label, std::string message);
    // Called on the ready event after windows are made, before the queue drains; lets a test
    // add web views to windows the shell created.
    std::function<void(Log&)> after_ready;

    std::shared_ptr<Log> log() const { return log_; }

  private:
    std::shared_ptr<Log> log_;
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    std::optional<std::pair<std::string, std::string>> failing_window_;
};

} // namespace oriel::headless
