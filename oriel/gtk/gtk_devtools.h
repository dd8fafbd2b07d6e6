#pragma once

#include "oriel/core/window_spec.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

// The web inspector of a window's web view. The window's `devtools` setting decides whether it
// can be opened at all; unset, it follows the build (oriel/core/build_kind.h). Where it is on,
// the engine's context menu offers Inspect Element, F12 and Ctrl+Shift+I open and close it, and
// so does toggle_devtools(); where it is off, none of them opens it.
namespace oriel::gtk {

// The setting as it applies to the window of `window_spec` in this build.
bool devtools_setting(const WindowSpec& window_spec);

// Whether the inspector may be opened for `view`: the setting as the view's engine settings
// carry it.
bool devtools_allowed(WebKitWebView* view);

// Whether the inspector of `view` is open now.
bool devtools_open(WebKitWebView* view);

// Opens the inspector of `view` if it is closed and closes it if it is open; does nothing where
// it is not allowed.
void toggle_devtools(WebKitWebView* view);

// Lets F12 and Ctrl+Shift+I in `window` toggle the inspector of `view`. Where the inspector is
// not allowed the keys go on to the page as any other key does.
void add_devtools_keys(GtkWidget* window, WebKitWebView* view);

} // namespace oriel::gtk
