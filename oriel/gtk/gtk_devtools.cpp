#include "oriel/gtk/gtk_devtools.h"

#include "oriel/core/build_kind.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace oriel::gtk {

bool devtools_setting(const WindowSpec& window_spec) {
    return devtools_enabled(window_spec.devtools, debug_build());
}

bool devtools_allowed(WebKitWebView* view) {
    return view && webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view));
}

bool devtools_open(WebKitWebView* view) {
    if (!view)
        return false;
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
    return webkit_web_inspector_get_web_view(inspector) != nullptr;
}

void toggle_devtools(WebKitWebView* view) {
    if (!devtools_allowed(view))
        return;
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
    if (devtools_open(view))
        webkit_web_inspector_close(inspector);
    else
        webkit_web_inspector_show(inspector);
}

namespace {

bool is_devtools_key(const GdkEventKey* event) {
    const GdkModifierType modifiers =
        static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
    if (event->keyval == GDK_KEY_F12)
        return modifiers == 0;
    return gdk_keyval_to_lower(event->keyval) == GDK_KEY_i &&
           modifiers == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
}

// A window sees a key before the widget that has the focus, so the page never gets the keys
// where they toggle the inspector.
gboolean on_key_press(GtkWidget*, GdkEventKey* event, WebKitWebView* view) {
    if (!is_devtools_key(event) || !devtools_allowed(view))
        return FALSE;
    toggle_devtools(view);
    return TRUE;
}

// The inspector opens in a window of its own; the same keys close it from there. Its web view
// is not in that window yet when it opens, so the keys are caught on the view itself, which sees
// them before the engine does.
gboolean on_inspector_opened(WebKitWebInspector* inspector, WebKitWebView* view) {
    if (WebKitWebViewBase* inspector_view = webkit_web_inspector_get_web_view(inspector))
        g_signal_connect(inspector_view, "key-press-event", G_CALLBACK(on_key_press), view);
    return FALSE;
}

} // namespace

void add_devtools_keys(GtkWidget* window, WebKitWebView* view) {
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), view);
    g_signal_connect_after(webkit_web_view_get_inspector(view), "open-window",
                           G_CALLBACK(on_inspector_opened), view);
}

} // namespace oriel::gtk
