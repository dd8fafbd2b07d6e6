#pragma once

#include <functional>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace oriel::gtk {

class GtkBackend;

// How a window closes: the shell's close listeners are asked first, then the page (its
// beforeunload may keep it, through the engine's own confirmation); when downloads of the
// window are still being written, the user is asked last whether to cancel them or keep the
// window. Then the page's pagehide and unload run, and only then is the window destroyed, so
// that a page can warn about unsaved work or save it on the way out.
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
    // A close the page cannot refuse (a termination signal): no question is asked, the
    // window's running downloads are cancelled, and the window goes after pagehide has run,
    // or after a few seconds at the latest.
    void force();
    // The window is on its way out: its page is leaving, and nothing keeps it any more.
    bool leaving() const { return unloading_; }

  private:
    // True when a close is going on already: the window is leaving, or the question about
    // its downloads is up (and brought to the front).
    bool under_way();
    void page_agreed();
    void answered(int response);
    void dismiss_question();
    void unload();
    // Answers Cancel to every dialog over the window.
    void cancel_dialogs();
    void finish();
    void after(unsigned milliseconds, void (GtkCloseFlow::*step)());

    GtkBackend& backend_;
    std::function<bool()> ask_shell_;
    GtkWidget* window_;
    WebKitWebView* view_;
    // The question about running downloads, while it is on screen.
    GtkWidget* question_ = nullptr;
    bool unloading_ = false;
    bool finished_ = false;
    unsigned timer_ = 0;
    unsigned deadline_ = 0;
};

} // namespace oriel::gtk
