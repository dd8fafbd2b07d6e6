#pragma once

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

// Control of the program by WebKitGTK's WebDriver (WebKitWebDriver), only when the program is
// started with ORIEL_AUTOMATION=1. The driver starts the program as its browser and opens a
// session; the session then drives the program's own first window, whose web view carries the
// bridge like any other, instead of a bare view of the driver's own.
namespace oriel::gtk {

// Whether this run lets a WebDriver session control it: ORIEL_AUTOMATION is exactly "1".
bool automation_enabled();

// Allows automation on `context` and answers its sessions, where automation is enabled.
void allow_automation(WebKitWebContext* context);

// Offers `view` to the sessions as the browsing context they drive; the first view offered is
// the one a new session gets. When the session ends, the driver closes the view, and its window
// closes at once. Call it before the window's own handling of the view's "close" is set up.
void offer_to_automation(WebKitWebView* view);

} // namespace oriel::gtk
