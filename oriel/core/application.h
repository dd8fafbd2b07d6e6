#pragma once

#include "oriel/core/app_descriptor.h"
#include "oriel/core/backend.h"
#include "oriel/core/expected.h"
#include "oriel/core/module.h"
#include "oriel/core/state_store.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace oriel {

class Router;

class Application final : public AppHandle {
  public:
    Application(std::unique_ptr<Backend> backend, AppDescriptor descriptor,
                std::vector<std::unique_ptr<Module>> modules, CommandHandler handler,
                SetupHook setup_hook);
    ~Application() override;

    // Runs the event loop on the calling thread and returns its exit code. The ready event
    // creates the windows and calls the setup hook; a failure there raises a fatal error.
    int run();

    std::optional<WebviewWindow> webview_window(std::string_view label) override;
    StateStore& state() override { return state_; }
    TaskRuntime& tasks() override;
    const AppDescriptor& descriptor() const override { return descriptor_; }
    std::vector<Window*> windows() override;

    Backend& backend() { return *backend_; }
    const std::string& invocation_key() const { return invocation_key_; }

    // Routes one call whose invocation key has been checked. Main thread only.
    void route(InvokeRequest request, Resolver resolver);

  private:
    void on_ready();
    WindowServices services_for(const WindowSpec& window_spec);

    std::unique_ptr<Backend> backend_;
    AppDescriptor descriptor_;
    std::unique_ptr<Router> router_;
    SetupHook setup_hook_;
    StateStore state_;
    std::string invocation_key_;
    std::vector<std::string> module_scripts_;

    std::mutex windows_mutex_;
    std::vector<std::unique_ptr<BackendWindow>> windows_;
};

// Collects the registrations from which an application is built.
class Builder {
  public:
    Builder();
    Builder& module(std::unique_ptr<Module> module);
    Builder& invoke_handler(CommandHandler handler);
    Builder& setup(SetupHook hook);
    // The platform backend to run on: make_default_backend() for the configured one, or the
    // headless one in tests. Building without one fails.
    Builder& backend(std::unique_ptr<Backend> backend);

    Expected<std::unique_ptr<Application>> build(AppDescriptor descriptor) &&;

  private:
    std::vector<std::unique_ptr<Module>> modules_;
    CommandHandler handler_;
    SetupHook setup_hook_;
    std::unique_ptr<Backend> backend_;
};

} // namespace oriel
