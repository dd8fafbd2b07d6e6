#pragma once

#include "oriel/core/crash_history.h"
#include "oriel/core/load_failure.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GError GError;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;

namespace oriel::gtk {

class GtkBackend;

// Keeps one web view usable through ordinary trouble: an address that does not answer yet
// (retried, then the error page), an answer that says nothing, a page process that dies
// (reloaded, or the error page when it keeps dying), and history that leads back to the
// first page. The decisions come from the core; this only carries them out.
class GtkPageGuard {
  public:
    struct Hooks {
        // The first page committed again after its process died, so the scripts that were
        // meant for its life run again.
        std::function<void()> first_page_again;
        // Whether the page at `address` is the first page's own document, which the page
        // files give for every address of theirs that names none of them.
        std::function<bool(const std::string& address)> shows_first_page_document;
    };

    GtkPageGuard(GtkBackend& backend, WebKitWebView* view, std::string first_page,
                 std::string own_origin, Hooks hooks);
    ~GtkPageGuard();
    GtkPageGuard(const GtkPageGuard&) = delete;
    GtkPageGuard& operator=(const GtkPageGuard&) = delete;

    // A script run in the view threw `message`. When it was the one meant to take the first
    // page on to its address, the window would stay on the first page for ever, so the error
    // page says why instead.
    void on_script_failed(std::string_view script, const char* message);
    // The engine refused something on one of the application's own pages, in `message`, after
    // `scripts` ran there. When the first page is on screen, that was its way on, to the address
    // that one of those scripts named: it would stay for ever, so the error page says why.
    void on_security_refusal(const std::vector<std::string>& scripts, const char* message);
    // Something was dropped on the page: the engine stops the load under way to go to it.
    void on_drop();

  private:
    bool on_load_failed(int load_event, const char* uri, GError* error);
    void on_load_started(const char* uri);
    void on_committed(const char* uri);
    bool on_decide_policy(WebKitPolicyDecision* decision, int type);
    void on_process_ended(int reason);
    // The engine waits for ever for a server that took the request and sends no page. On the
    // way on from the first page that would leave the first page on screen with no word of
    // why, so a load there that shows nothing within the policy's patience gets the error
    // page, and the server is asked again behind it.
    void wait_for_answer();
    void stop_waiting_for_answer();
    void on_no_answer();
    // The way from the first page to `address` failed for good, as `message` says: the error
    // page, while the first page is on screen.
    void stop_on_the_way_on(const std::string& address, LoadProblem problem, const char* message);
    // The first page or the error page is on screen, nothing of the app yet.
    bool shows_nothing_of_the_app() const;

    void recover();
    void schedule(std::chrono::milliseconds delay);
    // Calls `fire` once, `delay` from now; `timer` holds the source until then, and is 0 when
    // `fire` runs.
    template <unsigned GtkPageGuard::*timer, void (GtkPageGuard::*fire)()>
    void start_timer(std::chrono::milliseconds delay);
    void cancel_retry();
    void retry_now();
    void show_error_page(const std::string& address, ErrorPageText text);

    GtkBackend& backend_;
    WebKitWebView* view_;
    std::string first_page_;
    std::string own_origin_;
    Hooks hooks_;

    // The address that keeps failing, since when, and how often it was tried.
    struct Retry {
        std::string target;
        std::chrono::milliseconds since{0};
        unsigned attempt = 0;
        LoadProblem problem = LoadProblem::other;
        std::string detail;
    } retry_;
    unsigned timer_ = 0;
    unsigned recovery_ = 0;
    unsigned answer_timer_ = 0;
    // Requests on the way on given up in a row because no page came: each doubles the next
    // one's patience.
    unsigned given_up_for_silence_ = 0;
    bool retry_load_ = false;

    std::string committed_uri_;
    // The first page is being loaded again after its process died.
    bool reloading_first_page_ = false;
    bool loading_error_page_ = false;
    bool showing_error_page_ = false;
    std::string error_page_html_;
    std::string error_page_address_;
    // An answer refused here for saying nothing, so that its load failure counts as one.
    std::string refused_answer_;
    // An answer on the way from the first page that holds no page, and what it holds instead.
    struct AnswerWithoutPage {
        std::string address;
        std::string detail;
    } answer_without_page_;
    // What the engine refused on the first page while a load was under way.
    std::string refusal_;
    // When something was last dropped on the page.
    std::optional<std::chrono::milliseconds> dropped_at_;
    // The address of the last navigation, before any redirect.
    std::string asked_uri_;

    CrashHistory crashes_;
};

} // namespace oriel::gtk
