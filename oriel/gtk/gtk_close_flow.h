#pragma once

#include "oriel/core/close_sequence.h"
#include "oriel/gtk/glib_window_clock.h"

#include <functional>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace oriel::gtk {

class GtkBackend;

// A window's close (see CloseSequence, which decides every step of it) carried out with GTK
// and WebKit: the window's close signals and the page's answers become the sequence's inputs,
// and its orders become calls of the toolkit and the engine.
class GtkCloseFlow final : private CloseOrders {
  public:
    // Adds what pages need for window.close() to `content`, before the web view exists.
    static void prepare(WebKitUserContentManager* content);

    // `ask_shell` is asked first on every request; when it answers true, the shell holds the
    // close (its listeners may keep the window) and will call proceed() if it goes on.
    // `on_leaving` hears when the page starts to leave, so that nothing brings it back.
    GtkCloseFlow(GtkBackend& backend, GtkWidget* window, WebKitWebView* view,
                 std::function<bool()> ask_shell = {}, std::function<void()> on_leaving = {});
    ~GtkCloseFlow() override;
    GtkCloseFlow(const GtkCloseFlow&) = delete;
    GtkCloseFlow& operator=(const GtkCloseFlow&) = delete;

    // A close asked for by the user or the page.
    void request() { sequence_.request(CloseKind::asked); }
    // Goes on with a close that the shell held, or asks for one of its own.
    void proceed() { sequence_.shell_proceeds(); }
    // The shell's listeners keep the window after all.
    void kept() { sequence_.shell_kept(); }
    // A close the page cannot refuse (a termination signal).
    void force() { sequence_.request(CloseKind::forced); }
    // The window is on its way out: its page is leaving, and nothing keeps it any more.
    bool leaving() const { return sequence_.leaving(); }

  private:
    bool ask_shell() override;
    void ask_page() override;
    std::vector<std::string> running_downloads() override;
    void ask_about_downloads(const std::vector<std::string>& names) override;
    void bring_question_forward() override;
    void dismiss_question() override;
    void cancel_downloads() override;
    void leave_page() override;
    void end_page_process() override;
    void destroy() override;
    // Answers Cancel to every dialog over the window.
    void cancel_dialogs();

    GtkBackend& backend_;
    std::function<bool()> ask_shell_;
    std::function<void()> on_leaving_;
    GtkWidget* window_;
    WebKitWebView* view_;
    // The question about running downloads, while it is on screen.
    GtkWidget* question_ = nullptr;
    GlibWindowClock clock_;
    CloseSequence sequence_;
};

} // namespace oriel::gtk
