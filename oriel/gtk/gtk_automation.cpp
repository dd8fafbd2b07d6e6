#include "oriel/gtk/gtk_automation.h"

#include <cstdlib>
#include <cstring>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace oriel::gtk {

namespace {

// The views on offer, in the order they were made; each is removed when it is destroyed.
GList* offered_views = nullptr;

void forget_view(gpointer, GObject* view) {
    offered_views = g_list_remove(offered_views, view);
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer) {
    // A session asks once for its first browsing context; the program has one window, so a
    // request for another one finds none and fails in the driver.
    for (GList* item = offered_views; item; item = item->next) {
        auto* view = static_cast<WebKitWebView*>(item->data);
        if (!g_object_get_data(G_OBJECT(view), "oriel-automation-taken")) {
            g_object_set_data(G_OBJECT(view), "oriel-automation-taken", GINT_TO_POINTER(1));
            return view;
        }
    }
    return nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, g_get_prgname() ? g_get_prgname() : "oriel");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), nullptr);
}

// A session closes its browsing context when it ends and answers the driver once the context is
// gone, so the window goes at once, before the shell's own closing (which first takes the page
// through its unload) can hold it.
void on_close(WebKitWebView* view, gpointer) {
    GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (!gtk_widget_is_toplevel(window))
        return;
    g_signal_stop_emission_by_name(view, "close");
    gtk_widget_destroy(window);
}

} // namespace

bool automation_enabled() {
    const char* value = std::getenv("ORIEL_AUTOMATION");
    return value && std::strcmp(value, "1") == 0;
}

void allow_automation(WebKitWebContext* context) {
    if (!automation_enabled())
        return;
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
}

void offer_to_automation(WebKitWebView* view) {
    if (!automation_enabled() || !webkit_web_view_is_controlled_by_automation(view))
        return;
    offered_views = g_list_append(offered_views, view);
    g_object_weak_ref(G_OBJECT(view), forget_view, nullptr);
    // Connected before the shell's own handler of the signal, so it runs first.
    g_signal_connect(view, "close", G_CALLBACK(on_close), nullptr);
}

} // namespace oriel::gtk
