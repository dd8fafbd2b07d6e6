#pragma once

#include "oriel/core/unresponsive_page.h"
#include "oriel/core/window_lifecycle.h"
#include "oriel/gtk/glib_ptr.h"

#include <functional>
#include <gio/gio.h>
#include <memory>
#include <string>
#include <string_view>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWidget GtkWidget;
typedef struct _GError GError;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;

namespace oriel::gtk {

class GtkBackend;
class FirstFrameWatch;
class GlibWindowClock;

// Feeds one web view's engine events to the window's behaviour and carries out its orders:
// loads, the error page, scripts, the watch for the first frame. It decides nothing itself.
class GtkPageGuard final : private WindowEngine {
  public:
    struct Hooks {
        // Runs a script in the document on screen.
        std::function<void(const std::string& script)> run_script;
        // Reports an event of the window to the shell.
        std::function<bool(const WindowEvent& event)> report;
        // Whether the page at `address` is the first page's own document, which the page
        // files give for every address of theirs that names none of them.
        std::function<bool(const std::string& address)> shows_first_page_document;
        // Paints the window in the loading page's grey, or in its own colours again.
        std::function<void(bool on)> loading_background;
    };

    GtkPageGuard(GtkBackend& backend, WebKitWebView* view, std::string first_page,
                 std::string own_origin, Hooks hooks, WindowTiming timing);
    ~GtkPageGuard() override;
    GtkPageGuard(const GtkPageGuard&) = delete;
    GtkPageGuard& operator=(const GtkPageGuard&) = delete;

    WindowLifecycle& lifecycle() { return *lifecycle_; }

  private:
    bool on_load_failed(int load_event, const char* uri, GError* error);
    // The engine finds the page's process unresponsive, or answering again. It says so once;
    // the core counts how long it lasts from reports made here while it does.
    void on_responsiveness_changed();
    void report_unresponsive();
    void ask_about_unresponsive_page();
    void answered_about_unresponsive_page(int response);
    void dismiss_unresponsive_question();
    void on_load_finished();
    bool on_decide_policy(WebKitPolicyDecision* decision, int type);

    void load(const std::string& address) override;
    void show_error_page(const std::string& html, const std::string& document_address) override;
    void run_script(const std::string& script) override;
    void watch_first_frame() override;
    void try_address(const std::string& address) override;
    void loading_background(bool on) override;
    bool report(const WindowEvent& event) override;
    bool shows_first_page_document(const std::string& address) override;

    GtkBackend& backend_;
    WebKitWebView* view_;
    Hooks hooks_;
    std::unique_ptr<GlibWindowClock> clock_;
    std::unique_ptr<FirstFrameWatch> first_frame_;
    std::unique_ptr<WindowLifecycle> lifecycle_;
    UnresponsivePage unresponsive_;
    std::unique_ptr<WindowTimer> unresponsive_reports_;
    // The question whether to wait for the page or reload it, while it is on screen.
    GtkWidget* unresponsive_question_ = nullptr;
    std::chrono::milliseconds unresponsive_patience_;
    // Loads finished so far, so that the answer about one that a later one followed is dropped.
    unsigned finished_loads_ = 0;
    // Cancelled when the guard goes, for the answers still to come.
    GRef<GCancellable> cancellable_ = GRef<GCancellable>::adopt(g_cancellable_new());
};

} // namespace oriel::gtk
