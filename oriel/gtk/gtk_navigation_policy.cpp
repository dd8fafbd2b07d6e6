#include "oriel/gtk/gtk_navigation_policy.h"

#include "oriel/core/navigation_route.h"
#include "oriel/core/origin.h"
#include "oriel/gtk/glib_ptr.h"
#include "oriel/gtk/gtk_backend.h"

#include <gtk/gtk.h>
#include <string>
#include <webkit2/webkit2.h>

namespace oriel::gtk {

namespace {

std::chrono::milliseconds now() {
    return std::chrono::milliseconds(g_get_monotonic_time() / 1000);
}

// The engine gives no address for a view that has not loaded one yet.
std::string origin_of(const char* address) {
    return oriel::origin_of(address ? address : "");
}

MouseButton button_of(WebKitNavigationAction* action) {
    switch (webkit_navigation_action_get_mouse_button(action)) {
    case 1:
        return MouseButton::primary;
    case 2:
        return MouseButton::middle;
    case 3:
        return MouseButton::secondary;
    default:
        return MouseButton::none;
    }
}

} // namespace

GtkNavigationPolicy::GtkNavigationPolicy(GtkBackend& backend, WebKitWebView* view,
                                         bool handles_drops,
                                         std::function<void(const Drop&)> on_drop)
    : backend_(backend), view_(view), on_drop_(std::move(on_drop)) {
    g_signal_connect(
        view_, "create",
        G_CALLBACK(+[](WebKitWebView* view, WebKitNavigationAction* action,
                       GtkNavigationPolicy* self) -> GtkWidget* {
            self->backend_.guarded([&] {
                const char* target =
                    webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                if (route_new_window(origin_of(target), origin_of(webkit_web_view_get_uri(view))) ==
                    NewWindowRoute::same_window)
                    webkit_web_view_load_uri(view, target);
            });
            return nullptr;
        }),
        this);
    g_signal_connect(
        view_, "decide-policy",
        G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, GtkNavigationPolicy* self) -> gboolean {
            bool handled = false;
            self->backend_.guarded([&] { handled = self->on_decide_policy(decision, type); });
            return handled;
        }),
        this);
    if (!handles_drops)
        return;
    // The engine reads what is dragged while it moves over the page and drops what it read;
    // only when it had nothing yet does the data come after the drop. Either way the drop is
    // known before the engine acts on it, since these handlers run before the engine's own.
    g_signal_connect(
        view_, "drag-data-received",
        G_CALLBACK(+[](GtkWidget*, GdkDragContext*, int, int, GtkSelectionData* data, guint, guint,
                       GtkNavigationPolicy* self) {
            Drop drop;
            if (char** uris = gtk_selection_data_get_uris(data)) {
                for (char** uri = uris; *uri; ++uri) {
                    drop.addresses.emplace_back(*uri);
                    if (GUniquePtr<char> path{g_filename_from_uri(*uri, nullptr, nullptr)})
                        drop.paths.emplace_back(path.get());
                }
                g_strfreev(uris);
            }
            self->dragged_ = std::move(drop);
            if (std::exchange(self->dropping_, false))
                self->record_drop();
        }),
        this);
    g_signal_connect(view_, "drag-drop",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext*, int x, int y, guint,
                                    GtkNavigationPolicy* self) -> gboolean {
                         self->drop_x_ = x;
                         self->drop_y_ = y;
                         if (self->dragged_)
                             self->record_drop();
                         else
                             self->dropping_ = true;
                         return FALSE;
                     }),
                     this);
}

void GtkNavigationPolicy::record_drop() {
    Drop drop = std::move(*dragged_);
    dragged_.reset();
    drop.x = drop_x_;
    drop.y = drop_y_;
    drops_.dropped(std::move(drop), now());
    if (on_drop_)
        on_drop_(*drops_.last());
}

GtkNavigationPolicy::~GtkNavigationPolicy() {
    g_signal_handlers_disconnect_by_data(view_, this);
}

bool GtkNavigationPolicy::on_decide_policy(WebKitPolicyDecision* decision, int type) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return false;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    bool cancel = route_link(button_of(action), origin_of(target),
                             origin_of(webkit_web_view_get_uri(view_))) == LinkRoute::cancel;
    if (!cancel && target && drops_.is_drop_navigation(target, now()))
        cancel = true;
    if (!cancel)
        return false;
    webkit_policy_decision_ignore(decision);
    return true;
}

} // namespace oriel::gtk
