#pragma once

#include "oriel/core/module.h"
#include "oriel/modules/event/listeners.h"

#include <memory>

namespace oriel::modules {

// The page script that gives the global bridge object its read-only member `event`, and
// the dispatcher through which the host calls a page's listeners.
extern const std::string_view event_page_script;

// The module "event": listen, unlisten, emit and emit_to between pages, and the window
// events that the host emits to listeners in the window concerned:
//   oriel://resized        {width, height}, the new inner size
//   oriel://moved          {x, y}, the new inner position
//   oriel://focus, oriel://blur
//   oriel://scale-change   {scale_factor, size}
//   oriel://theme-changed  "light" or "dark"
//   oriel://close-requested
//   oriel://drag-drop      {paths, position: {x, y}}, files dropped on the web view
//   menu                   the id of the menu item that the user chose
// A close request that reaches listeners waits for each to answer through the page script
// (an emit of oriel://close-answer {id, prevented}); the window closes once every one has
// answered without preventing it.
// `listeners` is shared with the modules that emit events of their own (tray clicks).
std::unique_ptr<Module>
make_event_module(std::shared_ptr<events::ListenerRegistry> listeners = nullptr);

// Emits `event` with `payload` to every listener of it, as an emit from a page would.
void emit_to_listeners(AppHandle& app, const events::ListenerRegistry& listeners,
                       std::string_view event, const Json& payload);

} // namespace oriel::modules
