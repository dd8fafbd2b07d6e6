#include "oriel/core/application.h"

#include "oriel/core/fatal.h"
#include "oriel/core/platform.h"
#include "oriel/core/router.h"
#include "oriel/core/wire_names.h"

#include <array>

namespace oriel {

extern const std::string_view bridge_script_template;

namespace {

std::string make_invocation_key(Backend& backend) {
    // 128 bits, written as hex so that it can sit inside a script literal unescaped.
    std::array<std::uint8_t, 16> bytes{};
    backend.random_bytes(bytes);
    static constexpr char digits[] = "0123456789abcdef";
    std::string key;
    key.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        key += digits[byte >> 4];
        key += digits[byte & 0xF];
    }
    return key;
}

std::string bridge_script(std::string_view key) {
    std::string script(bridge_script_template);
    auto at = script.find(wire::invocation_key_placeholder);
    if (at != std::string::npos)
        script.replace(at, wire::invocation_key_placeholder.size(), key);
    return script;
}

} // namespace

Application::Application(std::unique_ptr<Backend> backend, AppDescriptor descriptor,
                         std::vector<std::unique_ptr<Module>> modules, CommandHandler handler,
                         SetupHook setup_hook)
    : backend_(std::move(backend)), descriptor_(std::move(descriptor)),
      router_(std::make_unique<Router>(descriptor_.access, std::move(modules), std::move(handler))),
      setup_hook_(std::move(setup_hook)), invocation_key_(make_invocation_key(*backend_)) {
    module_scripts_ = router_->module_scripts();
}

Application::~Application() {
    std::lock_guard lock(windows_mutex_);
    windows_.clear();
}

int Application::run() {
    return backend_->run([this] { on_ready(); });
}

TaskRuntime& Application::tasks() {
    return backend_->tasks();
}

void Application::on_ready() {
    router_->setup_modules(*this);
    descriptor_.assets->setup();
    for (const WindowSpec& window_spec : descriptor_.windows) {
        if (!window_spec.create)
            continue;
        auto window = backend_->create_window(window_spec, services_for(window_spec));
        if (!window)
            raise_fatal("Failed to setup app: " + window.error().message);
        std::lock_guard lock(windows_mutex_);
        windows_.push_back(std::move(window).value());
    }
    // The hook runs at most once: it is taken out of its slot before it is called.
    SetupHook hook = std::exchange(setup_hook_, nullptr);
    if (hook) {
        auto result = hook(*this);
        if (!result)
            raise_fatal("Failed to setup app: " + result.error().message);
    }
}

WindowServices Application::services_for(const WindowSpec& window_spec) {
    WindowServices services;
    services.page_scripts.push_back(bridge_script(invocation_key_));
    if (descriptor_.with_global_bridge) {
        for (const PageScript& script : descriptor_.global_scripts)
            services.page_scripts.emplace_back(script.source);
    }
    for (const std::string& script : module_scripts_)
        services.page_scripts.push_back(script);
    services.assets = descriptor_.assets.get();
    services.default_icon = descriptor_.default_window_icon;
    services.own_origin = backend_->own_origin(window_spec);
    services.window_event = [this](const WindowEvent& event) {
        return router_->window_event(*this, event);
    };
    // Windows and web views share their label here: each window hosts one web view.
    services.bridge = std::make_shared<Bridge>(
        Bridge::Settings{invocation_key_, window_spec.label, window_spec.label},
        [this](InvokeRequest request, Resolver resolver) {
            route(std::move(request), std::move(resolver));
        },
        [backend = backend_.get()](std::function<void()> task) {
            backend->post_to_main(std::move(task));
        });
    return services;
}

std::optional<WebviewWindow> Application::webview_window(std::string_view label) {
    std::lock_guard lock(windows_mutex_);
    for (auto& window : windows_) {
        std::vector<WebView*> views = window->webviews();
        for (WebView* view : views) {
            if (view->label() != label)
                continue;
            for (WebView* other : views) {
                if (other->label() != window->label())
                    return std::nullopt;
            }
            return WebviewWindow{window.get(), view};
        }
    }
    return std::nullopt;
}

std::vector<Window*> Application::windows() {
    std::lock_guard lock(windows_mutex_);
    std::vector<Window*> open;
    open.reserve(windows_.size());
    for (auto& window : windows_)
        open.push_back(window.get());
    return open;
}

void Application::route(InvokeRequest request, Resolver resolver) {
    router_->route(*this, std::move(request), std::move(resolver));
}

Builder::Builder()
    : handler_([](AppHandle&, const CommandCall&, Resolver) { return false; }),
      setup_hook_([](AppHandle&) { return Expected<void>(); }) {}

Builder& Builder::module(std::unique_ptr<Module> module) {
    modules_.push_back(std::move(module));
    return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
}

Builder& Builder::setup(SetupHook hook) {
    setup_hook_ = std::move(hook);
    return *this;
}

Builder& Builder::backend(std::unique_ptr<Backend> backend) {
    backend_ = std::move(backend);
    return *this;
}

Expected<std::unique_ptr<Application>> Builder::build(AppDescriptor descriptor) && {
    std::unique_ptr<Backend> backend = std::move(backend_);
    if (!backend)
        return fail("no platform backend is available");
    auto role = backend->initialise(descriptor.identity);
    if (!role)
        return fail(role.error().message);
    // The instance that already runs has been asked to show itself; this start is done, and
    // ends as the last window's closing would.
    if (*role == InstanceRole::forwarded)
        platform::exit_now(0);
    if (!descriptor.assets)
        return fail("the descriptor has no page files");
    if (!descriptor.access)
        return fail("the descriptor has no access table");
    return std::make_unique<Application>(std::move(backend), std::move(descriptor),
                                         std::move(modules_), std::move(handler_),
                                         std::move(setup_hook_));
}

} // namespace oriel
