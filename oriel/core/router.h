#pragma once

#include "oriel/core/access.h"
#include "oriel/core/invoke.h"
#include "oriel/core/module.h"

#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace oriel {

// The shell's internal command for fetching channel data. The access check lets it through.
inline constexpr std::string_view channel_fetch_command = "plugin:__oriel_channel|fetch";

// Routes calls whose invocation key has already been checked: the access check, then the
// module or the application's command handler. Every call is answered exactly once.
class Router {
  public:
    Router(std::shared_ptr<const AccessControl> access,
           std::vector<std::unique_ptr<Module>> modules, CommandHandler handler);

    void route(AppHandle& app, InvokeRequest request, Resolver resolver);

    // Runs every module's set-up step, in registration order.
    void setup_modules(AppHandle& app);
    // Shows a window event to every module; whether any of them kept its effect from
    // happening.
    bool window_event(AppHandle& app, const WindowEvent& event);
    // The page scripts of the modules, in registration order.
    std::vector<std::string> module_scripts() const;

  private:
    std::shared_ptr<const AccessControl> access_;
    mutable std::mutex access_mutex_;
    std::vector<std::unique_ptr<Module>> modules_;
    // Held while a module runs, and taken again when what it does comes back on the same
    // thread: a module call that makes its window report an event at once, or a module that
    // answers an event by routing a call. The event's answer (whether a module kept a close
    // from happening) is wanted before the window goes on, so such an event cannot wait in a
    // queue until the call is over. Nothing changes the list after start-up, so a module that
    // runs inside another one's call finds it as it was.
    mutable std::recursive_mutex modules_mutex_;
    CommandHandler handler_;
};

// Compares two keys in time that depends only on their lengths.
bool constant_time_equals(std::string_view a, std::string_view b);

} // namespace oriel
