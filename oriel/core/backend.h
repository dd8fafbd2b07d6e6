#pragma once

#include "oriel/core/app_descriptor.h"
#include "oriel/core/bridge.h"
#include "oriel/core/expected.h"
#include "oriel/core/invoke.h"
#include "oriel/core/module.h"
#include "oriel/core/window_control.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace oriel {

class TaskRuntime;

// What a backend window needs from the portable application.
struct WindowServices {
    // Scripts for the start of every page, in order: the bridge, module scripts, globals.
    std::vector<std::string> page_scripts;
    const AssetResolver* assets = nullptr;
    RgbaImage default_icon;
    // The window's command bridge. The backend window attaches itself as its peer, delivers
    // every bridge message to it on the main thread and detaches before it goes.
    std::shared_ptr<Bridge> bridge;
    // The application's own origin, as Backend::own_origin gave it for this window.
    std::string own_origin;
    // Reports a window event on the main thread; true keeps a close request from closing.
    std::function<bool(const WindowEvent&)> window_event;
};

class BackendWindow : public Window {};

// What a start finds: this process runs the application, or another instance already runs
// for the same user and has been asked to come to the front instead.
enum class InstanceRole { primary, forwarded };

// One platform's event loop, windows and task run-time.
class Backend {
  public:
    virtual ~Backend() = default;
    // Connects to the window system and claims the application's single instance for
    // `identity`. Called once, when the application is built.
    virtual Expected<InstanceRole> initialise(const Identity& identity) {
        (void)identity;
        return InstanceRole::primary;
    }
    // Runs the event loop on the calling thread and calls `on_ready` on its first event.
    // Returns the loop's exit code once the last window is gone. An exception thrown by
    // `on_ready` or by anything the loop calls leaves the loop and propagates out of run().
    virtual int run(std::function<void()> on_ready) = 0;
    virtual Expected<std::unique_ptr<BackendWindow>> create_window(const WindowSpec& window_spec,
                                                                   WindowServices services) = 0;
    // Queues `task` to run on the main thread.
    virtual void post_to_main(std::function<void()> task) = 0;
    virtual TaskRuntime& tasks() = 0;
    // The application's own origin for a window, e.g. "oriel://localhost".
    virtual std::string own_origin(const WindowSpec& window_spec) const = 0;
    // Fills `out` with random bytes from the operating system.
    virtual void random_bytes(std::span<std::uint8_t> out) = 0;
};

// The backend chosen when the program was configured. Defined by the library of that
// backend (the `oriel` target links it), never by the core, which links without one.
std::unique_ptr<Backend> make_default_backend();

} // namespace oriel
