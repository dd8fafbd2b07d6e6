#include "oriel/headless/headless_backend.h"

#include "oriel/core/platform.h"
#include "oriel/core/wire_names.h"

namespace oriel::headless {

Expected<void> HeadlessWebView::evaluate_script(std::string script) {
    if (evaluation_error)
        return fail(*evaluation_error);
    {
        std::lock_guard lock(mutex_);
        scripts_.push_back(std::move(script));
    }
    if (record_)
        record_("script evaluated: " + label_);
    return {};
}

std::vector<std::string> HeadlessWebView::evaluated_scripts() const {
    std::lock_guard lock(mutex_);
    return scripts_;
}

HeadlessWindow::HeadlessWindow(WindowSpec window_spec, WindowServices services,
                               EventRecorder record)
    : spec_(std::move(window_spec)), services_(std::move(services)), record_(std::move(record)) {
    webviews_.push_back(std::make_unique<HeadlessWebView>(spec_.label, record_));
    if (services_.bridge)
        services_.bridge->attach(*this);
    facts.title = spec_.title;
    facts.inner_size = {static_cast<std::uint32_t>(spec_.width),
                        static_cast<std::uint32_t>(spec_.height)};
    facts.outer_size = facts.inner_size;
    facts.webview_size = facts.inner_size;
    facts.state.resizable = spec_.resizable;
    facts.state.decorated = spec_.decorations;
    facts.state.maximizable = spec_.maximizable;
    facts.state.minimizable = spec_.minimizable;
    facts.state.closable = spec_.closable;
    facts.state.maximized = spec_.maximized;
    facts.state.fullscreen = spec_.fullscreen;
    facts.state.visible = spec_.visible;
    facts.state.always_on_top = spec_.always_on_top;
}

void HeadlessWindow::set_maximized(bool maximized) {
    facts.state.maximized = maximized;
    requests.push_back(maximized ? "maximize" : "unmaximize");
}

void HeadlessWindow::close() {
    facts.state.visible = false;
    requests.push_back("close");
}

void HeadlessWindow::set_menu_bar(std::optional<MenuView> bar) {
    menu_bar = std::move(bar);
    requests.push_back("menu bar");
}

void HeadlessWindow::popup_menu(const MenuView& menu, std::optional<PhysicalPosition> at) {
    popup = menu;
    popup_at = at;
    requests.push_back("popup");
}

bool HeadlessWindow::report(WindowEvent event) {
    event.window_label = spec_.label;
    if (event.webview_label.empty())
        event.webview_label = spec_.label;
    return services_.window_event && services_.window_event(event);
}

std::optional<Monitor> HeadlessWindow::monitor(std::optional<std::size_t> index) const {
    if (!index || *index >= facts.monitors.size())
        return std::nullopt;
    return facts.monitors[*index];
}

HeadlessWindow::~HeadlessWindow() {
    if (services_.bridge)
        services_.bridge->detach();
}

DocumentHandle HeadlessWindow::deliver(std::string text, std::string origin,
                                       std::vector<std::string> ancestor_origins) {
    const DocumentHandle handle = next_handle_++;
    services_.bridge->deliver(
        BridgeMessage{std::move(text), std::move(origin), std::move(ancestor_origins), handle});
    return handle;
}

DocumentHandle HeadlessWindow::call(std::string command, Json body, std::string origin,
                                    std::vector<std::string> ancestor_origins) {
    const Json message = {{wire::call_command, std::move(command)},
                          {wire::call_callback, 1},
                          {wire::call_error, 2},
                          {wire::call_key, services_.bridge->invocation_key()},
                          {wire::call_content_type, wire::json_content_type},
                          {wire::call_body, std::move(body)}};
    return deliver(message.dump(), std::move(origin), std::move(ancestor_origins));
}

std::vector<BridgeOutcome> HeadlessWindow::bridge_outcomes() const {
    return outcomes_;
}

void HeadlessWindow::send_answer(DocumentHandle handle, const BridgeAnswer& answer) {
    outcomes_.push_back({handle, answer});
    if (on_bridge_outcome)
        on_bridge_outcome(outcomes_.back());
}

void HeadlessWindow::drop(DocumentHandle handle) {
    outcomes_.push_back({handle, std::nullopt});
    if (on_bridge_outcome)
        on_bridge_outcome(outcomes_.back());
}

std::vector<WebView*> HeadlessWindow::webviews() {
    std::vector<WebView*> views;
    for (auto& view : webviews_)
        views.push_back(view.get());
    return views;
}

HeadlessWebView& HeadlessWindow::add_webview(std::string label) {
    webviews_.push_back(std::make_unique<HeadlessWebView>(std::move(label), record_));
    return *webviews_.back();
}

HeadlessBackend::HeadlessBackend(std::shared_ptr<Log> log) : log_(std::move(log)) {}

void HeadlessBackend::record(std::string event) {
    // Web views may be asked to evaluate scripts from other threads.
    std::lock_guard lock(log_mutex_);
    if (on_event)
        on_event(event);
    log_->events.push_back(std::move(event));
}

Expected<InstanceRole> HeadlessBackend::initialise(const Identity&) {
    if (initialise_error_)
        return fail(*initialise_error_);
    return role_;
}

int HeadlessBackend::run(std::function<void()> on_ready) {
    record("loop started");
    on_ready();
    if (after_ready)
        after_ready(*log_);
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty())
                break;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
    record("loop ended");
    return 0;
}

Expected<std::unique_ptr<BackendWindow>>
HeadlessBackend::create_window(const WindowSpec& window_spec, WindowServices services) {
    if (failing_window_ && failing_window_->first == window_spec.label)
        return fail(failing_window_->second);
    record("window created: " + window_spec.label);
    auto window = std::make_unique<HeadlessWindow>(
        window_spec, std::move(services), [this](std::string event) { record(std::move(event)); });
    log_->windows.push_back(window.get());
    if (on_window_created)
        on_window_created(*window);
    return std::unique_ptr<BackendWindow>(std::move(window));
}

void HeadlessBackend::post_to_main(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
}

void HeadlessBackend::random_bytes(std::span<std::uint8_t> out) {
    platform::random_bytes(out);
}

void HeadlessBackend::spawn(std::function<void()> task) {
    post_to_main(std::move(task));
}

void HeadlessBackend::fail_initialise(std::string message) {
    initialise_error_ = std::move(message);
}

void HeadlessBackend::fail_window(std::string label, std::string message) {
    failing_window_.emplace(std::move(label), std::move(message));
}

} // namespace oriel::headless
