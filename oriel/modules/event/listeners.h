#pragma once

#include "oriel/core/expected.h"
#include "oriel/core/invoke.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The event module's bookkeeping, apart from its delivery: which documents listen to which
// events, and which listeners an emitted event reaches.
namespace oriel::modules::events {

// Event names are non-empty and made of ASCII letters, digits, "-", "/", ":" and "_".
Expected<void> check_event_name(std::string_view name);

// Which emitter a listener listens to, or which listeners an emit_to reaches.
struct EventTarget {
    enum class Kind { any, window, webview };
    Kind kind = Kind::any;
    std::string label;
    bool operator==(const EventTarget&) const = default;
};

// Reads {kind: "Any"} or {kind: "Window" | "WebView", label}. A window or web-view target
// without a label names the calling one.
Expected<EventTarget> parse_target(const Json& value, std::string_view calling_window,
                                   std::string_view calling_webview);

struct Listener {
    std::uint32_t id = 0;
    std::string event;
    EventTarget target;
    // Where the listening document lives: the events reach it there.
    std::string window_label;
    std::string webview_label;
    // The page script's number for the function to call.
    std::uint32_t handler = 0;
    bool operator==(const Listener&) const = default;
};

// Every method may be called from any thread.
class ListenerRegistry {
  public:
    // Adds a listener and returns its id, which is never 0 and never reused.
    std::uint32_t add(std::string event, EventTarget target, std::string window_label,
                      std::string webview_label, std::uint32_t handler);
    // Removes the listener `id` of `event`; whether there was one.
    bool remove(std::string_view event, std::uint32_t id);

    // The listeners that an emit of `event` reaches: all of them.
    std::vector<Listener> for_emit(std::string_view event) const;
    // The listeners that an emit_to of `event` reaches: those listening to any emitter or to
    // exactly `target`; a target of kind any reaches all of them.
    std::vector<Listener> for_emit_to(const EventTarget& target, std::string_view event) const;

    // Drops the listeners of the documents in the web view `label`, whose document is gone.
    void drop_webview(std::string_view label);
    // Drops the listeners of every document in the window `label`.
    void drop_window(std::string_view label);

    std::size_t size() const;

  private:
    mutable std::mutex mutex_;
    std::vector<Listener> listeners_;
    std::uint32_t next_id_ = 1;
};

} // namespace oriel::modules::events
