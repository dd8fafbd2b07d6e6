#include "oriel/modules/event/listeners.h"

#include <algorithm>

namespace oriel::modules::events {

namespace {

bool allowed_in_name(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
}

} // namespace

Expected<void> check_event_name(std::string_view name) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), allowed_in_name))
        return fail("Event name must be made of letters, digits, `-`, `/`, `:` and `_`, and "
                    "may not be empty");
    return {};
}

Expected<EventTarget> parse_target(const Json& value, std::string_view calling_window,
                                   std::string_view calling_webview) {
    const auto invalid = [] {
        return fail("Event target must be {kind: \"Any\"} or {kind: \"Window\" or \"WebView\", "
                    "label: string}");
    };
    if (!value.is_object())
        return invalid();
    const auto kind = value.find("kind");
    if (kind == value.end() || !kind->is_string())
        return invalid();
    EventTarget target;
    const std::string& name = kind->get_ref<const std::string&>();
    if (name == "Any")
        return target;
    if (name == "Window")
        target.kind = EventTarget::Kind::window;
    else if (name == "WebView")
        target.kind = EventTarget::Kind::webview;
    else
        return invalid();
    const auto label = value.find("label");
    if (label == value.end() || label->is_null())
        target.label = target.kind == EventTarget::Kind::window ? calling_window : calling_webview;
    else if (label->is_string())
        target.label = label->get<std::string>();
    else
        return invalid();
    return target;
}

std::uint32_t ListenerRegistry::add(std::string event, EventTarget target, std::string window_label,
                                    std::string webview_label, std::uint32_t handler) {
    std::lock_guard lock(mutex_);
    const std::uint32_t id = next_id_++;
    listeners_.push_back({id, std::move(event), std::move(target), std::move(window_label),
                          std::move(webview_label), handler});
    return id;
}

bool ListenerRegistry::remove(std::string_view event, std::uint32_t id) {
    std::lock_guard lock(mutex_);
    const auto before = listeners_.size();
    std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.event == event; });
    return listeners_.size() != before;
}

std::vector<Listener> ListenerRegistry::for_emit(std::string_view event) const {
    std::lock_guard lock(mutex_);
    std::vector<Listener> reached;
    for (const Listener& listener : listeners_) {
        if (listener.event == event)
            reached.push_back(listener);
    }
    return reached;
}

std::vector<Listener> ListenerRegistry::for_emit_to(const EventTarget& target,
                                                    std::string_view event) const {
    std::lock_guard lock(mutex_);
    std::vector<Listener> reached;
    for (const Listener& listener : listeners_) {
        if (listener.event != event)
            continue;
        if (target.kind == EventTarget::Kind::any ||
            listener.target.kind == EventTarget::Kind::any || listener.target == target)
            reached.push_back(listener);
    }
    return reached;
}

void ListenerRegistry::drop_webview(std::string_view label) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [&](const Listener& l) { return l.webview_label == label; });
}

void ListenerRegistry::drop_window(std::string_view label) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [&](const Listener& l) { return l.window_label == label; });
}

std::size_t ListenerRegistry::size() const {
    std::lock_guard lock(mutex_);
    return listeners_.size();
}

} // namespace oriel::modules::events
