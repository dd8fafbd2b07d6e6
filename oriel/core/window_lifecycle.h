#pragma once

#include "oriel/core/assets.h"
#include "oriel/core/crash_history.h"
#include "oriel/core/drop.h"
#include "oriel/core/load_failure.h"
#include "oriel/core/navigation_route.h"
#include "oriel/core/window_clock.h"
#include "oriel/core/window_control.h"
#include "oriel/core/window_spec.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oriel {

// The schedule a window keeps in trouble. The program's own values are the defaults; test
// builds of the program link shorter ones (see window_timing.h), so that a schedule of minutes
// can be tried end to end in seconds.
struct WindowTiming {
    RetryPolicy retry;
    // More than `crash_limit` page processes lost within `crash_window` give the error page
    // instead of another reload.
    std::size_t crash_limit = 3;
    std::chrono::milliseconds crash_window{60000};
    // How long after a drop the engine's own load of what was dropped, or a load it stopped
    // to go there, counts as the drop's.
    std::chrono::milliseconds drop_grace{2000};
    // How long a page may go on being reported unresponsive before the user is asked whether
    // to wait for it or to reload it (see unresponsive_page.h).
    std::chrono::milliseconds unresponsive_patience{15000};
};

// What an engine says of a navigation it is about to make, before any of it is loaded.
struct NavigationRequest {
    enum class Kind { link, form, back_forward, reload, script, new_window, other };
    Kind kind = Kind::other;
    std::string target;
    MouseButton button = MouseButton::none;
    // A redirect of a navigation under way, whose own address was asked for earlier.
    bool redirect = false;
};

// The answer to a top-level load, as it arrives.
struct LoadResponse {
    std::string address;
    unsigned status = 200;
    std::string media_type;
    // The engine can show a document of that type.
    bool type_shown = true;
    // The answer asks to be saved as a file.
    bool attachment = false;
    // Empty when the answer does not declare its length.
    std::optional<std::uint64_t> content_length;
    // The answer's Retry-After header, empty when it has none.
    std::string retry_after = {};
};

// A load of the top-level document that ended without committing a document.
struct LoadFailure {
    // The address that failed: the last hop of its redirects.
    std::string address;
    LoadProblem problem = LoadProblem::other;
    // The engine's own words for it.
    std::string detail;
    // The engine put a blank document in place of the one on screen for it (one whose own
    // error page is switched off does), so that what was there is gone.
    bool replaced_document = false;
    // The load had committed its document, which then broke off.
    bool after_commit = false;
};

// What the window's behaviour has its engine do. A backend carries each order out as it
// comes and decides nothing; its answers come back as the inputs of WindowLifecycle.
class WindowEngine {
  public:
    virtual ~WindowEngine() = default;
    // Loads `address` as the top-level document, replacing any load under way.
    virtual void load(const std::string& address) = 0;
    // Shows `html` as the top-level document, under `document_address` (the failed address
    // itself, or an opaque one for addresses of the application's own origin), and reports
    // its commit like any other.
    virtual void show_error_page(const std::string& html, const std::string& document_address) = 0;
    // Runs `script` in the document on screen now.
    virtual void run_script(const std::string& script) = 0;
    // Watches for the first frame of the document just committed to reach the screen, and
    // calls WindowLifecycle::first_frame_presented once it has (or has been given up for).
    virtual void watch_first_frame() = 0;
    // Asks whether `address` answers now, as a load of it would, and reports the outcome as a
    // load: an engine whose failed loads keep the document on screen simply loads it; one that
    // replaces the document on screen with a blank one asks without the document's help, and
    // loads the address once it answers.
    virtual void try_address(const std::string& address) = 0;
    // Paints the window and its view in the loading page's grey (`on`), from before the first
    // page's first frame until a page of the app commits, so that no light or white frame comes
    // before or between the shell's own pages; otherwise in the window's own colours again, so
    // that a page without a background of its own stays white.
    virtual void loading_background(bool on) = 0;
    // Reports `event` to the shell; true when the shell kept it from taking effect.
    virtual bool report(const WindowEvent& event) = 0;
    // Whether the page files give the first page's own document at `address`: they answer
    // every address of theirs that names none of them with it.
    virtual bool shows_first_page_document(const std::string& address) = 0;
};

// Which changes of a window's inner size and place are worth reporting: each change once, and
// nothing of a minimised window, which has nothing to measure and reports again once restored.
class GeometryReports {
  public:
    std::vector<WindowEvent> changed(PhysicalSize size, PhysicalPosition position,
                                     bool minimised = false);

  private:
    PhysicalSize last_size_;
    PhysicalPosition last_position_;
};

// The address of the page a window opens with: its `url` setting, which names a page file
// of the application's own origin unless it is a whole address.
std::string first_page_address(const WindowSpec& window_spec, std::string_view own_origin);

// Whether the page files (`files`) give the first page's own document at `address`, which is
// one of theirs: they answer every address of theirs that names none of them with it.
bool gives_first_page_document(const AssetResolver* files, const std::string& address,
                               const std::string& first_page, const std::string& own_origin);

// One window's behaviour: how its page gets from the first page to the web app and holds up
// in trouble (a server that is late, silent or answers nothing a window can show; a page
// process that dies, once or again and again), which navigations are let through (history
// back to the first page, middle clicks to other sites, the engine's own load of something
// dropped, new windows), when scripts for the page may run, and which changes of the window
// are worth reporting. Every backend feeds it its engine's events and carries out its orders,
// so that a window behaves the same on every platform and the behaviour is tested once.
class WindowLifecycle {
  public:
    // `first_page` is the address of the page the window opens with (the loading page), which
    // sends it on to the app; `own_origin` the origin of the application's own pages.
    WindowLifecycle(WindowEngine& engine, WindowClock& clock, std::string first_page,
                    std::string own_origin, WindowTiming timing = {});
    WindowLifecycle(const WindowLifecycle&) = delete;
    WindowLifecycle& operator=(const WindowLifecycle&) = delete;

    // Loads the first page.
    void start();

    const std::string& first_page() const { return first_page_; }
    // The address of the document on screen, as last committed.
    const std::string& committed() const { return committed_; }
    bool showing_error_page() const { return showing_error_page_; }
    // A page of the app has been on screen, whole: what the app shows from now on is its own
    // affair, as in a browser. Until then a backend tells, when a load finishes, whether its
    // document came empty.
    bool app_shown() const { return app_shown_; }

    // --- Navigations ---
    enum class Decision { allow, cancel };
    // A navigation of the top-level document is about to start; `page_address` is the address
    // of the document on screen.
    Decision navigation_requested(const NavigationRequest& request,
                                  const std::string& page_address);
    // The page asks for a new window for `target`. The shell has one window: an address of the
    // page's own site loads in it, and one of another site has already been offered to the
    // Opener by the link interception (or refused for the page), so it opens nothing.
    void new_window_requested(const std::string& target, const std::string& page_address);
    // Whether something dragged onto the window, holding `addresses`, may be dropped there at
    // all. Only web and file addresses may: the engine runs a `javascript:` address dropped on
    // a page in that page, with whatever rights the page has (the first page's are the
    // application's own), and nothing else dropped is meant for a page either.
    enum class DropDecision { take, refuse };
    DropDecision drop_offered(const std::vector<std::string>& addresses) const;
    // Something was dropped on the page and handled by the shell; reported to it.
    void dropped(Drop drop);

    // --- Loads of the top-level document ---
    // A load of the top-level document started; `address` is the view's address then.
    void load_started(const std::string& address);
    // Whether to take the answer; `ignore` ends the load, which then fails.
    enum class ResponseDecision { use, ignore };
    ResponseDecision response_received(const LoadResponse& response);
    void load_committed(const std::string& address);
    // The load under way ended; `document_empty` when the document it committed holds nothing
    // at all (the connection closed before any of the page came).
    void load_finished(bool document_empty = false);
    // True when the failure is dealt with here (the page on screen stays, or the error page
    // comes); false leaves it to the engine, as a browser would.
    bool load_failed(const LoadFailure& failure);

    // --- Scripts ---
    // A script for the page: it runs once the first page has shown a frame, so that nothing
    // runs in the engine's initial empty document or sends the page on before its first frame
    // is on screen.
    void run_script(std::string script);
    // The frame watched for has reached the screen.
    void first_frame_presented();
    // A script run in the page threw `message`. When it was the one meant to take the first
    // page on, the window would stay there for ever, so the error page says why.
    void script_failed(std::string_view script, std::string_view message);
    // The engine refused something on an own page, in `message`: on the first page, that was
    // its way on, to the address one of the scripts named.
    void engine_refused(std::string_view message);

    // --- The page's process ---
    // The page's process ended, not by the shell's wish: the page comes back (or, when it keeps
    // ending, the error page says so).
    void page_process_ended();
    // The window is on its way out: nothing of its page is recovered any more.
    void leaving();

  private:
    bool shows_nothing_of_the_app() const;
    void wait_for_answer();
    void on_no_answer();
    void stop_on_the_way_on(const std::string& address, LoadProblem problem,
                            std::string_view message);
    void recover();
    void schedule_retry(std::chrono::milliseconds delay);
    void retry_now();
    void show_error_page(const std::string& address, const ErrorPageText& text);
    void show_error_page_again();
    // The app's page broke off before it was whole, while nothing of the app was on screen.
    void broke_off(const std::string& address, LoadProblem problem, std::string detail);
    void run_now(const std::string& script);
    std::string asked_or(const std::string& address) const;

    WindowEngine& engine_;
    WindowClock& clock_;
    std::string first_page_;
    std::string own_origin_;
    WindowTiming timing_;

    // The address that keeps failing, since when, and how often it was tried.
    struct Retry {
        std::string target;
        std::chrono::milliseconds since{0};
        unsigned attempt = 0;
        std::string detail;
    } retry_;
    WindowTimer retry_timer_;
    WindowTimer answer_timer_;
    WindowTimer recovery_timer_;
    // Requests on the way on given up in a row because no page came: each doubles the next
    // one's patience.
    unsigned given_up_for_silence_ = 0;
    // The load under way is a retry of `retry_.target`.
    bool retry_load_ = false;
    bool loading_ = false;

    std::string committed_;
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
    // The address of the last navigation, before any redirect.
    std::string asked_;
    DropTracker drops_;
    std::optional<std::chrono::milliseconds> dropped_at_;
    CrashHistory crashes_;
    bool leaving_ = false;

    // Whether the window is painted in the loading page's grey.
    std::optional<bool> loading_background_;

    // Scripts wait for the first page's first frame; those that ran there run again in each
    // new life of the first page.
    bool first_committed_ = false;
    bool first_frame_shown_ = false;
    std::vector<std::string> waiting_scripts_;
    std::vector<std::string> first_page_scripts_;

    // The first page is being put back after a failed try blanked it; its scripts have run.
    bool restoring_first_page_ = false;
    bool app_shown_ = false;
    // The load under way has failed.
    bool failed_this_load_ = false;
    // An answer that says the app is not available yet, and when to ask again.
    struct Unavailable {
        std::string address;
        std::chrono::milliseconds delay{0};
    } unavailable_;
};

} // namespace oriel
