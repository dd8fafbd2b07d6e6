#pragma once

#include "oriel/core/access.h"
#include "oriel/core/expected.h"
#include "oriel/core/invoke.h"

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace oriel {

struct AppDescriptor;
class StateStore;
class TaskRuntime;

class WebView {
  public:
    virtual ~WebView() = default;
    virtual std::string_view label() const = 0;
    // Runs `script` in the top-level page that the web view holds. On the main thread the
    // script is handed to the engine before this returns; from another thread the request
    // is queued to the event loop. Success says only that the request was delivered.
    virtual Expected<void> evaluate_script(std::string script) = 0;
};

class WindowControl;
struct WindowEvent;

class Window {
  public:
    virtual ~Window() = default;
    virtual std::string_view label() const = 0;
    virtual std::vector<WebView*> webviews() = 0;
    // What the shell's window module reads and asks of the native window; null where the
    // backend has no native window to ask.
    virtual WindowControl* control() { return nullptr; }
};

struct WebviewWindow {
    Window* window = nullptr;
    WebView* webview = nullptr;
};

// What hooks and handlers see of the running application.
class AppHandle {
  public:
    virtual ~AppHandle() = default;
    // The window that hosts the web view labelled `label`, if every web view of that window
    // carries the window's own label.
    virtual std::optional<WebviewWindow> webview_window(std::string_view label) = 0;
    virtual StateStore& state() = 0;
    virtual TaskRuntime& tasks() = 0;
    virtual const AppDescriptor& descriptor() const = 0;
    // The open windows, in the order they were made. Main thread only.
    virtual std::vector<Window*> windows() { return {}; }
};

// A call as a handler receives it, with the entries of the access table that allowed it.
// For a module handler, `request.command` holds the command part only.
struct CommandCall {
    InvokeRequest request;
    std::vector<AccessEntry> access;
};

// A named group of host commands with its own permissions and page script.
class Module {
  public:
    virtual ~Module() = default;
    virtual std::string_view name() const = 0;
    // Script that runs at the start of every page, before the page's own scripts.
    virtual std::string_view page_script() const { return {}; }
    // Runs once when the application is set up, before the setup hook.
    virtual void setup(AppHandle&) {}
    // Answers the call through `resolver` and returns whether it knew the command.
    virtual bool handle(AppHandle& app, const CommandCall& call, Resolver resolver) = 0;
    // Sees every window event, on the main thread. Returning true keeps the event's own
    // effect from happening, which only a close request has.
    virtual bool window_event(AppHandle&, const WindowEvent&) { return false; }
};

using CommandHandler = std::function<bool(AppHandle&, const CommandCall&, Resolver)>;
using SetupHook = std::function<Expected<void>(AppHandle&)>;

} // namespace oriel
