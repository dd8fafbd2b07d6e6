#include "oriel/modules/event/event_module.h"

#include "oriel/core/window_control.h"
#include "oriel/core/wire_names.h"
#include "oriel/modules/argument_values.h"
#include "oriel/modules/command_table.h"
#include "oriel/modules/event/listeners.h"
#include "oriel/modules/window/window_module.h"

#include <map>
#include <set>
#include <vector>

namespace oriel::modules {

namespace {

using events::EventTarget;
using events::Listener;
using events::ListenerRegistry;

using wire::close_answer_event;
using wire::close_requested_event;

// The script that calls one listener's function in its document.
std::string dispatch_script(const Listener& listener, const Json& payload) {
    const Json message = {{wire::event_name_member, listener.event},
                          {wire::event_id_member, listener.id},
                          {wire::event_payload_member, payload}};
    const std::string events = "window." + std::string(wire::events_global);
    return events + " && " + events + "." + std::string(wire::events_dispatch) + "(" +
           std::to_string(listener.handler) + ", " +
           message.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
}

WebView* find_webview(AppHandle& app, std::string_view label) {
    for (Window* window : app.windows()) {
        for (WebView* view : window->webviews()) {
            if (view->label() == label)
                return view;
        }
    }
    return nullptr;
}

Window* find_window(AppHandle& app, std::string_view label) {
    for (Window* window : app.windows()) {
        if (window->label() == label)
            return window;
    }
    return nullptr;
}

void deliver(AppHandle& app, const std::vector<Listener>& listeners, const Json& payload) {
    for (const Listener& listener : listeners) {
        // A web view that is gone has taken its listeners' document with it.
        if (WebView* view = find_webview(app, listener.webview_label))
            (void)view->evaluate_script(dispatch_script(listener, payload));
    }
}

class EventModule final : public Module {
  public:
    explicit EventModule(std::shared_ptr<ListenerRegistry> listeners)
        : shared_(listeners ? std::move(listeners) : std::make_shared<ListenerRegistry>()),
          listeners_(*shared_) {}

    std::string_view name() const override { return "event"; }
    std::string_view page_script() const override { return event_page_script; }

    bool handle(AppHandle& app, const CommandCall& call, Resolver resolver) override {
        return dispatch(table_, app, call, resolver);
    }

    bool window_event(AppHandle& app, const WindowEvent& event) override {
        using Kind = WindowEvent::Kind;
        switch (event.kind) {
        case Kind::resized:
            emit_window_event(app, event.window_label, wire::resized_event, to_json(event.size));
            return false;
        case Kind::moved:
            emit_window_event(app, event.window_label, wire::moved_event, to_json(event.position));
            return false;
        case Kind::focused:
            emit_window_event(app, event.window_label, wire::focus_event, nullptr);
            return false;
        case Kind::blurred:
            emit_window_event(app, event.window_label, wire::blur_event, nullptr);
            return false;
        case Kind::scale_factor_changed:
            emit_window_event(
                app, event.window_label, wire::scale_change_event,
                {{"scale_factor", event.scale_factor}, {"size", to_json(event.size)}});
            return false;
        case Kind::theme_changed:
            emit_window_event(app, event.window_label, wire::theme_changed_event,
                              event.theme == Theme::dark ? "dark" : "light");
            return false;
        case Kind::close_requested:
            return hold_close(app, event.window_label);
        case Kind::dropped:
            emit_window_event(app, event.window_label, wire::drag_drop_event,
                              {{"paths", event.drop.paths},
                               {"position", {{"x", event.drop.x}, {"y", event.drop.y}}}});
            return false;
        case Kind::menu_activated:
            emit_window_event(app, event.window_label, "menu", event.item_id);
            return false;
        case Kind::document_replaced:
            drop_pending([&](const Listener& l) { return l.webview_label == event.webview_label; });
            listeners_.drop_webview(event.webview_label);
            return false;
        case Kind::destroyed:
            pending_close_.erase(event.window_label);
            listeners_.drop_window(event.window_label);
            return false;
        }
        return false;
    }

  private:
    // The listeners in `window` that an event of that window reaches.
    std::vector<Listener> window_listeners(std::string_view window, std::string_view name) const {
        std::vector<Listener> reached =
            listeners_.for_emit_to({EventTarget::Kind::window, std::string(window)}, name);
        std::erase_if(reached, [&](const Listener& l) { return l.window_label != window; });
        return reached;
    }

    void emit_window_event(AppHandle& app, std::string_view window, std::string_view name,
                           const Json& payload) {
        deliver(app, window_listeners(window, name), payload);
    }

    bool hold_close(AppHandle& app, const std::string& window) {
        const std::vector<Listener> reached = window_listeners(window, close_requested_event);
        if (reached.empty())
            return false;
        std::set<std::uint32_t>& waiting = pending_close_[window];
        waiting.clear();
        for (const Listener& listener : reached)
            waiting.insert(listener.id);
        deliver(app, reached, nullptr);
        return true;
    }

    template <class Predicate> void drop_pending(Predicate gone) {
        for (auto it = pending_close_.begin(); it != pending_close_.end();) {
            // A listener whose document went away cannot answer; the close waits no longer
            // for it, but neither does it go ahead on its behalf.
            bool dropped = false;
            for (const Listener& listener : listeners_.for_emit(close_requested_event)) {
                if (gone(listener) && it->second.erase(listener.id))
                    dropped = true;
            }
            it = dropped ? pending_close_.erase(it) : std::next(it);
        }
    }

    CommandResult answer_close(AppHandle& app, const std::string& window, const Json& payload) {
        auto pending = pending_close_.find(window);
        if (pending == pending_close_.end() || !payload.is_object())
            return Json(nullptr);
        const auto id = payload.find(wire::close_answer_id);
        const auto prevented = payload.find(wire::close_answer_prevented);
        if (id == payload.end() || !id->is_number_unsigned())
            return Json(nullptr);
        if (prevented != payload.end() && prevented->is_boolean() && prevented->get<bool>()) {
            pending_close_.erase(pending);
            if (Window* target = find_window(app, window)) {
                if (WindowControl* control = target->control())
                    control->close_kept();
            }
            return Json(nullptr);
        }
        pending->second.erase(id->get<std::uint32_t>());
        if (!pending->second.empty())
            return Json(nullptr);
        pending_close_.erase(pending);
        if (Window* target = find_window(app, window)) {
            if (WindowControl* control = target->control())
                control->close();
        }
        return Json(nullptr);
    }

    static Expected<std::string> event_name(const CommandContext& c) {
        auto event = c.arguments.required_string("event");
        if (!event)
            return fail(event.error());
        if (auto valid = events::check_event_name(*event); !valid)
            return Unexpected<Error>{valid.error()};
        return *event;
    }

    static Expected<EventTarget> target_of(const CommandContext& c) {
        auto value = c.arguments.required_value("target");
        if (!value)
            return fail(value.error());
        return events::parse_target(*value, c.call.request.window_label,
                                    c.call.request.webview_label);
    }

    static Json payload_of(const CommandContext& c) {
        const InvokeBody& body = c.call.request.body;
        const Json* json = std::get_if<Json>(&body);
        if (!json || !json->is_object())
            return nullptr;
        const auto payload = json->find("payload");
        return payload == json->end() ? Json(nullptr) : *payload;
    }

    std::vector<CommandEntry> commands() {
        return {
            {"listen",
             [this](CommandContext& c) -> CommandResult {
                 auto event = event_name(c);
                 if (!event)
                     return Unexpected<Error>{event.error()};
                 auto target = target_of(c);
                 if (!target)
                     return Unexpected<Error>{target.error()};
                 auto handler = required_u32(c.arguments, "handler");
                 if (!handler)
                     return fail(handler.error());
                 return Json(listeners_.add(std::move(*event), std::move(*target),
                                            c.call.request.window_label,
                                            c.call.request.webview_label, *handler));
             }},
            {"unlisten",
             [this](CommandContext& c) -> CommandResult {
                 auto event = event_name(c);
                 if (!event)
                     return Unexpected<Error>{event.error()};
                 auto id = required_u32(c.arguments, "eventId");
                 if (!id)
                     return fail(id.error());
                 listeners_.remove(*event, *id);
                 return Json(nullptr);
             }},
            {"emit",
             [this](CommandContext& c) -> CommandResult {
                 auto event = event_name(c);
                 if (!event)
                     return Unexpected<Error>{event.error()};
                 if (*event == close_answer_event)
                     return answer_close(c.app, c.call.request.window_label, payload_of(c));
                 deliver(c.app, listeners_.for_emit(*event), payload_of(c));
                 return Json(nullptr);
             }},
            {"emit_to",
             [this](CommandContext& c) -> CommandResult {
                 auto target = target_of(c);
                 if (!target)
                     return Unexpected<Error>{target.error()};
                 auto event = event_name(c);
                 if (!event)
                     return Unexpected<Error>{event.error()};
                 deliver(c.app, listeners_.for_emit_to(*target, *event), payload_of(c));
                 return Json(nullptr);
             }},
        };
    }

    std::shared_ptr<ListenerRegistry> shared_;
    ListenerRegistry& listeners_;
    // Per window, the close-requested listeners whose answer a held close waits for.
    std::map<std::string, std::set<std::uint32_t>, std::less<>> pending_close_;
    std::vector<CommandEntry> table_ = commands();
};

} // namespace

std::unique_ptr<Module> make_event_module(std::shared_ptr<events::ListenerRegistry> listeners) {
    return std::make_unique<EventModule>(std::move(listeners));
}

void emit_to_listeners(AppHandle& app, const events::ListenerRegistry& listeners,
                       std::string_view event, const Json& payload) {
    deliver(app, listeners.for_emit(event), payload);
}

} // namespace oriel::modules
