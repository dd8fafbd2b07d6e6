#pragma once

#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace oriel::gtk {

class GtkBackend;

// How a window closes: the page is asked first (its beforeunload may keep it, through the
// engine's own confirmation), then its pagehide and unload run, and only then is the window
// destroyed, so that a page can warn about unsaved work or save it on the way out.
class GtkCloseFlow {
  public:
    // Adds what pages need for window.close() to `content`, before the web view exists.
    static void prepare(WebKitUserContentManager* content);

    GtkCloseFlow(GtkBackend& backend, GtkWidget* window, WebKitWebView* view);
    ~GtkCloseFlow();
    GtkCloseFlow(const GtkCloseFlow&) = delete;
    GtkCloseFlow& operator=(const GtkCloseFlow&) = delete;

    // A close asked for by the user or the page: the page may ask to stay.
    void request();
    // A close the page cannot refuse (a termination signal): no question is asked, and the
    // window goes after pagehide has run, or after a few seconds at the latest.
    void force();

  private:
    void unload();
    void finish();
    void after(unsigned milliseconds, void (GtkCloseFlow::*step)());

    GtkBackend& backend_;
    GtkWidget* window_;
    WebKitWebView* view_;
    bool unloading_ = false;
    bool finished_ = false;
    unsigned timer_ = 0;
    unsigned deadline_ = 0;
};

} // namespace oriel::gtk
