#pragma once

#include <functional>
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

    // `ask_shell` is asked first on every request; when it answers true, the shell holds the
    // close (its listeners may keep the window) and will call proceed() if it goes on.
    GtkCloseFlow(GtkBackend& backend, GtkWidget* window, WebKitWebView* view,
                 std::function<bool()> ask_shell = {});
    ~GtkCloseFlow();
    GtkCloseFlow(const GtkCloseFlow&) = delete;
    GtkCloseFlow& operator=(const GtkCloseFlow&) = delete;

    // A close asked for by the user or the page: the shell, then the page may ask to stay.
    void request();
    // Goes on with a close that the shell held: the page may still ask to stay.
    void proceed();
    // A close the page cannot refuse (a termination signal): no question is asked, and the
    // window goes after pagehide has run, or after a few seconds at the latest.
    void force();

  private:
    void unload();
    void finish();
    void after(unsigned milliseconds, void (GtkCloseFlow::*step)());

    GtkBackend& backend_;
    std::function<bool()> ask_shell_;
    GtkWidget* window_;
    WebKitWebView* view_;
    bool unloading_ = false;
    bool finished_ = false;
    unsigned timer_ = 0;
    unsigned deadline_ = 0;
};

} // namespace oriel::gtk
