#pragma once

#include "oriel/core/backend.h"
#include "oriel/core/own_origin.h"
#include "oriel/core/task_runtime.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace oriel::headless {

// Receives the backend's event lines ("window created: main") as they happen.
using EventRecorder = std::function<void(std::string)>;

class HeadlessWebView final : public WebView {
  public:
    explicit HeadlessWebView(std::string label, EventRecorder record = {})
        : label_(std::move(label)), record_(std::move(record)) {}
    std::string_view label() const override { return label_; }
    Expected<void> evaluate_script(std::string script) override;

    std::vector<std::string> evaluated_scripts() const;
    std::optional<std::string> evaluation_error;

  private:
    std::string label_;
    EventRecorder record_;
    mutable std::mutex mutex_;
    std::vector<std::string> scripts_;
};

// What the bridge did with one delivered message: sent an answer, or dropped the call.
struct BridgeOutcome {
    DocumentHandle handle = 0;
    std::optional<BridgeAnswer> answer;

    bool operator==(const BridgeOutcome&) const = default;
};

// What a headless window reports of itself; tests set it to the window they need.
struct HeadlessWindowFacts {
    std::string title;
    PhysicalSize inner_size;
    PhysicalSize outer_size;
    PhysicalPosition inner_position;
    PhysicalPosition outer_position;
    double scale_factor = 1;
    WindowState state;
    Theme theme = Theme::light;
    std::vector<Monitor> monitors;
    // Indexes into `monitors`, or none.
    std::optional<std::size_t> current_monitor;
    std::optional<std::size_t> primary_monitor;
    PhysicalPosition cursor;
    PhysicalPosition webview_position;
    PhysicalSize webview_size;
    bool devtools_allowed = false;
};

class HeadlessWindow final : public BackendWindow, public WindowControl, private BridgePeer {
  public:
    HeadlessWindow(WindowSpec window_spec, WindowServices services, EventRecorder record = {});
    ~HeadlessWindow() override;
    std::string_view label() const override { return spec_.label; }
    std::vector<WebView*> webviews() override;
    WindowControl* control() override { return this; }

    std::string title() override { return facts.title; }
    PhysicalSize inner_size() override { return facts.inner_size; }
    PhysicalSize outer_size() override { return facts.outer_size; }
    PhysicalPosition inner_position() override { return facts.inner_position; }
    PhysicalPosition outer_position() override { return facts.outer_position; }
    double scale_factor() override { return facts.scale_factor; }
    WindowState state() override { return facts.state; }
    Theme theme() override { return facts.theme; }
    std::optional<Monitor> current_monitor() override { return monitor(facts.current_monitor); }
    std::optional<Monitor> primary_monitor() override { return monitor(facts.primary_monitor); }
    std::vector<Monitor> available_monitors() override { return facts.monitors; }
    PhysicalPosition cursor_position() override { return facts.cursor; }
    // The requests below change the facts as a window system would, and are recorded as
    // "maximize", "unmaximize", "close" and "toggle devtools".
    void set_maximized(bool maximized) override;
    void close() override;
    PhysicalPosition webview_position() override { return facts.webview_position; }
    PhysicalSize webview_size() override { return facts.webview_size; }
    bool devtools_allowed() override { return facts.devtools_allowed; }
    void toggle_devtools() override { requests.push_back("toggle devtools"); }
    // The bar is kept in menu_bar; each change of it is recorded as "menu bar", each popup as
    // "popup" with the menu kept in popup.
    void set_menu_bar(std::optional<MenuView> bar) override;
    void popup_menu(const MenuView& menu, std::optional<PhysicalPosition> at) override;

    // Reports `event` to the shell as the window system would; whether the shell kept its
    // effect from happening.
    bool report(WindowEvent event);

    HeadlessWindowFacts facts;
    std::vector<std::string> requests;
    std::optional<MenuView> menu_bar;
    std::optional<MenuView> popup;
    std::optional<PhysicalPosition> popup_at;

    // Hands the window's bridge a message as a page of `origin`, framed by pages of
    // `ancestor_origins` (nearest first), would send it. Returns the call's handle. Main thread.
    DocumentHandle deliver(std::string text, std::string origin,
                           std::vector<std::string> ancestor_origins = {});
    // Delivers the call as the page's bridge script would write it, with the run's key, the
    // identifiers 1 (success) and 2 (failure) and a JSON body.
    DocumentHandle call(std::string command, Json body, std::string origin,
                        std::vector<std::string> ancestor_origins = {});
    // What the bridge sent back so far, in order.
    std::vector<BridgeOutcome> bridge_outcomes() const;
    // Called with each outcome as it happens.
    std::function<void(const BridgeOutcome&)> on_bridge_outcome;

    const WindowSpec& window_spec() const { return spec_; }
    const WindowServices& services() const { return services_; }
    // Adds another web view to the window, as a window hosting several views would have.
    HeadlessWebView& add_webview(std::string label);

  private:
    void send_answer(DocumentHandle handle, const BridgeAnswer& answer) override;
    void drop(DocumentHandle handle) override;
    std::optional<Monitor> monitor(std::optional<std::size_t> index) const;

    WindowSpec spec_;
    WindowServices services_;
    EventRecorder record_;
    std::vector<std::unique_ptr<HeadlessWebView>> webviews_;
    DocumentHandle next_handle_ = 1;
    std::vector<BridgeOutcome> outcomes_;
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

    Expected<InstanceRole> initialise(const Identity& identity) override;
    int run(std::function<void()> on_ready) override;
    Expected<std::unique_ptr<BackendWindow>> create_window(const WindowSpec& window_spec,
                                                           WindowServices services) override;
    void post_to_main(std::function<void()> task) override;
    TaskRuntime& tasks() override { return *this; }
    std::string own_origin(const WindowSpec&) const override {
        return std::string(custom_scheme_own_origin);
    }
    void random_bytes(std::span<std::uint8_t> out) override;
    void spawn(std::function<void()> task) override;

    // Makes initialise fail with `message`, as a backend that cannot reach a display does.
    void fail_initialise(std::string message);
    // Makes initialise find another instance running, as a second start of the program does.
    void find_running_instance() { role_ = InstanceRole::forwarded; }
    // Makes create_window fail with `message` for windows labelled `label`.
    void fail_window(std::string label, std::string message);
    // Called with every window that create_window makes, before the shell sees it, so that
    // a test can shape the window (add web views, make evaluation fail) before the setup
    // hook looks at it.
    std::function<void(HeadlessWindow&)> on_window_created;
    // Called with every line added to the log's events, as it is added. The log lines
    // are: "loop started", "window created: " + label, "script evaluated: " + web view
    // label, "loop ended".
    EventRecorder on_event;
    // Called on the ready event after windows are made, before the queue drains; lets a test
    // add web views to windows the shell created.
    std::function<void(Log&)> after_ready;

    std::shared_ptr<Log> log() const { return log_; }

  private:
    void record(std::string event);

    std::shared_ptr<Log> log_;
    std::mutex log_mutex_;
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    std::optional<std::string> initialise_error_;
    InstanceRole role_ = InstanceRole::primary;
    std::optional<std::pair<std::string, std::string>> failing_window_;
};

} // namespace oriel::headless
