#include "oriel/core/window_lifecycle.h"

#include "oriel/core/origin.h"

#include <utility>

namespace oriel {

namespace {

constexpr std::string_view crash_reason = "the page's process ended unexpectedly";
constexpr std::string_view names_no_page =
    "It names no page of the app: at the window's own addresses there is only its loading page.";

} // namespace

std::string first_page_address(const WindowSpec& window_spec, std::string_view own_origin) {
    const std::string& url = window_spec.url;
    if (url.find("://") != std::string::npos)
        return url;
    std::string_view path = url;
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    return std::string(own_origin) + "/" + std::string(path);
}

bool gives_first_page_document(const AssetResolver* files, const std::string& address,
                               const std::string& first_page, const std::string& own_origin) {
    return files && address != first_page &&
           files->serve(address, own_origin).body == files->serve(first_page, own_origin).body;
}

WindowLifecycle::WindowLifecycle(WindowEngine& engine, WindowClock& clock, std::string first_page,
                                 std::string own_origin, WindowTiming timing)
    : engine_(engine), clock_(clock), first_page_(std::move(first_page)),
      own_origin_(std::move(own_origin)), timing_(timing), retry_timer_(clock),
      answer_timer_(clock), recovery_timer_(clock), drops_(timing.drop_grace),
      crashes_(timing.crash_limit, timing.crash_window) {}

void WindowLifecycle::start() {
    loading_background_ = true;
    engine_.loading_background(true);
    engine_.load(first_page_);
}

std::string WindowLifecycle::asked_or(const std::string& address) const {
    // The address that was asked for, which the error page names and Retry goes to again, not
    // where its redirects led.
    return asked_.empty() ? address : asked_;
}

bool WindowLifecycle::shows_nothing_of_the_app() const {
    return committed_ == first_page_ || showing_error_page_;
}

WindowLifecycle::Decision WindowLifecycle::navigation_requested(const NavigationRequest& request,
                                                                const std::string& page_address) {
    // The document on screen does not name a navigation until it commits, and names only the
    // last hop of a redirect; the address asked for is known here.
    if (!request.redirect && request.kind != NavigationRequest::Kind::new_window)
        asked_ = request.target;
    // History never leads back to the first page: it was only the way in, and going back to it
    // would show it for as long as the way on takes. Going back from the first page after it
    // does nothing, as at the start of a browser's history.
    if (request.kind == NavigationRequest::Kind::back_forward && request.target == first_page_ &&
        committed_ != first_page_)
        return Decision::cancel;
    if (route_link(request.button, origin_of(request.target), origin_of(page_address)) ==
        LinkRoute::cancel)
        return Decision::cancel;
    // The engine's own answer to a drop would load what was dropped in place of the page, which
    // loses what the user had there.
    if (drops_.is_drop_navigation(request.target, clock_.now()))
        return Decision::cancel;
    return Decision::allow;
}

void WindowLifecycle::new_window_requested(const std::string& target,
                                           const std::string& page_address) {
    if (route_new_window(origin_of(target), origin_of(page_address)) == NewWindowRoute::same_window)
        engine_.load(target);
}

WindowLifecycle::DropDecision
WindowLifecycle::drop_offered(const std::vector<std::string>& addresses) const {
    for (const std::string& address : addresses) {
        const std::size_t colon = address.find(':');
        std::string scheme = address.substr(0, colon == std::string::npos ? 0 : colon);
        for (char& c : scheme)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (scheme != "http" && scheme != "https" && scheme != "file")
            return DropDecision::refuse;
    }
    return DropDecision::take;
}

void WindowLifecycle::dropped(Drop drop) {
    const auto now = clock_.now();
    dropped_at_ = now;
    drops_.dropped(drop, now);
    WindowEvent event{WindowEvent::Kind::dropped};
    event.drop = std::move(drop);
    engine_.report(event);
}

void WindowLifecycle::load_started(const std::string& address) {
    // Another address than the one being retried: the page or the user went elsewhere.
    if (!retry_load_ && !loading_error_page_ && !restoring_first_page_ && !address.empty() &&
        retry_.target != address && retry_timer_.running()) {
        retry_timer_.cancel();
        retry_ = {};
    }
    retry_load_ = false;
    loading_ = true;
    failed_this_load_ = false;
    wait_for_answer();
}

void WindowLifecycle::wait_for_answer() {
    answer_timer_.cancel();
    // Only the way on from the first page, or from the error page, is watched: a page of the
    // app stays on screen while its next one takes its time, as in a browser. The engine waits
    // for ever for a server that took the request and sends no page, which would leave the
    // first page on screen with no word of why.
    if (loading_error_page_ || restoring_first_page_ || !shows_nothing_of_the_app() ||
        asked_.empty() || asked_ == first_page_)
        return;
    answer_timer_.start(answer_patience(given_up_for_silence_, timing_.retry),
                        [this] { on_no_answer(); });
}

void WindowLifecycle::on_no_answer() {
    // A load that failed meanwhile has been dealt with; one that started since is watched
    // itself.
    if (!loading_ || loading_error_page_ || !shows_nothing_of_the_app())
        return;
    const std::string address = asked_;
    const auto waited = answer_patience(given_up_for_silence_++, timing_.retry);
    if (retry_.target != address || !showing_error_page_)
        retry_ = Retry{address, clock_.now(), 0, unanswered_detail(waited)};
    if (!showing_error_page_)
        // Replaces the load that waits, so the server sees that request go.
        show_error_page(address, {address, std::string(plain_reason(LoadProblem::timed_out)),
                                  retry_.detail, "Retry"});
    // The server is asked again, as behind every error page; the new request replaces the one
    // that waits.
    schedule_retry(timing_.retry.quiet_delay);
}

WindowLifecycle::ResponseDecision WindowLifecycle::response_received(const LoadResponse& response) {
    if (shows_nothing_of_the_app()) {
        // The engine ends such a load as if it had been stopped, which would leave the first
        // page on screen for ever; its failure is told apart by this answer.
        if (std::optional<std::string> detail = answer_without_page(
                response.status, response.media_type, response.type_shown, response.attachment))
            answer_without_page_ = {response.address, std::move(*detail)};
    }
    if (is_temporary_unavailability(response.status) &&
        !is_empty_server_error(response.status, response.content_length)) {
        // The server's page is shown, and asked for again: when the server says, or, while
        // nothing of the app has been on screen, on the quiet schedule.
        const auto asked = retry_after(response.retry_after, timing_.retry.longest_retry_after);
        if (asked || !app_shown_)
            unavailable_ = {response.address, asked.value_or(timing_.retry.quiet_delay)};
    }
    if (!is_empty_server_error(response.status, response.content_length))
        return ResponseDecision::use;
    refused_answer_ = response.address;
    return ResponseDecision::ignore;
}

void WindowLifecycle::load_committed(const std::string& address) {
    answer_timer_.cancel();
    refusal_.clear();
    // The document before this one is gone, and with it whatever it listened to.
    engine_.report({WindowEvent::Kind::document_replaced});
    bool first_page_again = false;
    if (loading_error_page_) {
        loading_error_page_ = false;
        showing_error_page_ = true;
        committed_ = address;
    } else if (address == first_page_ && std::exchange(restoring_first_page_, false)) {
        // Put back behind a failed try: its scripts have run, and the way on goes on behind it.
        committed_ = address;
    } else if (address != first_page_ && engine_.shows_first_page_document(address)) {
        // An address of the page files that names none of them (one that a page made up, or the
        // startup address) shows the first page's document, whose way on runs only at the
        // first page's own address: it would stay, blank, for ever. Reached from the app, the
        // window goes back to the first page, which sends it on to the app; reached on the way
        // on itself, going back would only come here again, so the error page says why. (The
        // first page's own address as the startup address keeps the first page, as an empty
        // one does.)
        if (committed_ == first_page_ && !showing_error_page_) {
            stop_on_the_way_on(address, LoadProblem::no_page, names_no_page);
        } else {
            showing_error_page_ = false;
            committed_ = address;
            reloading_first_page_ = true;
            engine_.load(first_page_);
        }
    } else {
        // A page has come: the next silence is given the first patience again.
        if (address != first_page_)
            given_up_for_silence_ = 0;
        // The first page again from the error page (its Retry or Reload): the way on starts
        // over.
        const bool from_error_page = std::exchange(showing_error_page_, false);
        // A page of the app (a remote one, say) that sent the window to the first page's own
        // address: its way on has to run again, or the window would stay there for good.
        const bool from_the_app = !committed_.empty() && committed_ != first_page_;
        committed_ = address;
        if (address == retry_.target || retry_.target.empty()) {
            retry_timer_.cancel();
            retry_ = {};
        }
        first_page_again = address == first_page_ && (std::exchange(reloading_first_page_, false) ||
                                                      from_error_page || from_the_app);
    }
    // The shell's own pages (the first page, the error page) are grey; the app's are its own.
    const bool ours = committed_ == first_page_ || showing_error_page_;
    if (loading_background_ != ours) {
        loading_background_ = ours;
        engine_.loading_background(ours);
    }
    if (first_page_again) {
        // A new life of the first page: its scripts wait for its first frame again, after those
        // that ran in its last life; those still waiting when it ended wait on.
        std::vector<std::string> scripts = first_page_scripts_;
        scripts.insert(scripts.end(), std::make_move_iterator(waiting_scripts_.begin()),
                       std::make_move_iterator(waiting_scripts_.end()));
        waiting_scripts_ = std::move(scripts);
        first_committed_ = false;
        first_frame_shown_ = false;
    }
    if (!first_committed_) {
        first_committed_ = true;
        engine_.watch_first_frame();
    }
}

void WindowLifecycle::load_finished(bool document_empty) {
    loading_ = false;
    answer_timer_.cancel();
    const bool of_the_app = committed_ != first_page_ && !showing_error_page_ &&
                            !loading_error_page_ && !committed_.empty() && !failed_this_load_;
    Unavailable unavailable = std::exchange(unavailable_, {});
    if (!of_the_app)
        return;
    if (!unavailable.address.empty() && unavailable.address == committed_) {
        // Not the app's page yet: the server's word that it is not there.
        retry_ = Retry{committed_, clock_.now(), 0, {}};
        schedule_retry(unavailable.delay);
        return;
    }
    if (document_empty && !app_shown_)
        return broke_off(committed_, LoadProblem::cut_off,
                         "The answer held nothing: the connection closed before any of the page "
                         "came.");
    app_shown_ = true;
}

void WindowLifecycle::broke_off(const std::string& address, LoadProblem problem,
                                std::string detail) {
    retry_timer_.cancel();
    retry_ = Retry{address, clock_.now(), 0, detail};
    show_error_page(address,
                    {address, std::string(plain_reason(problem)), std::move(detail), "Retry"});
    schedule_retry(timing_.retry.quiet_delay);
}

bool WindowLifecycle::load_failed(const LoadFailure& failure) {
    const std::string& uri = failure.address;
    LoadProblem problem = failure.problem;
    std::string detail = failure.detail;
    if (problem == LoadProblem::cancelled && refused_answer_ == uri)
        problem = LoadProblem::empty_server_error;
    if (problem == LoadProblem::cancelled && answer_without_page_.address == uri) {
        // The engine only says that the load was interrupted; what the answer held says why.
        problem = LoadProblem::no_page;
        detail = answer_without_page_.detail;
    }
    if (problem == LoadProblem::cancelled && !refusal_.empty()) {
        problem = LoadProblem::refused_by_engine;
        detail = refusal_;
    }
    refused_answer_.clear();
    answer_without_page_ = {};
    refusal_.clear();
    retry_load_ = false;
    failed_this_load_ = true;
    if (failure.after_commit) {
        // A page that broke off after it had begun shows what came of it, as in a browser;
        // but while nothing of the app has been on screen that is a blank or broken window,
        // so it counts as a failure before the page: the error page, and quiet tries behind it.
        if (app_shown_ || problem == LoadProblem::cancelled || committed_ == first_page_ ||
            showing_error_page_ || loading_error_page_)
            return false;
        broke_off(asked_or(uri), counts_as_unreachable(problem) ? LoadProblem::cut_off : problem,
                  detail);
        return true;
    }
    // An engine that puts a blank document in place of the one on screen took the first page,
    // the error page or the app's page away with the failed try.
    const bool blanked = failure.replaced_document && problem != LoadProblem::cancelled;
    const auto now = clock_.now();
    if (problem == LoadProblem::cancelled && shows_nothing_of_the_app() && dropped_at_ &&
        now - *dropped_at_ < timing_.drop_grace) {
        // A file dropped on the first page: the engine stopped the way on to go to the file,
        // which the shell refuses, so nothing would load at all. The way on starts again.
        retry_ = Retry{asked_or(uri), now, 0, {}};
        schedule_retry(std::chrono::milliseconds{0});
        return true;
    }
    // Only where nothing of the app's is on screen yet: the first page, or the error page.
    if (shows_error_page_at_once(problem) && shows_nothing_of_the_app()) {
        retry_timer_.cancel();
        retry_ = {};
        const std::string address = asked_or(uri);
        if (problem == LoadProblem::refused_by_engine) {
            // The engine would refuse it from the error page too; Retry starts over.
            stop_on_the_way_on(address, problem, detail);
            return true;
        }
        show_error_page(address,
                        {address, std::string(plain_reason(problem)), std::move(detail), "Retry"});
        return true;
    }
    if (!counts_as_unreachable(problem)) {
        // Left to the engine, which shows its own words, unless it left only a blank page.
        if (blanked)
            show_error_page(uri, {uri, std::string(plain_reason(problem)), detail, "Retry"});
        return blanked;
    }
    if (retry_.target != uri) {
        retry_ = Retry{uri, now, 0, {}};
        showing_error_page_ = false;
    }
    retry_.detail = problem == LoadProblem::empty_server_error
                        ? "The server answered with an empty error."
                        : detail;
    RetryStep step =
        next_retry(retry_.attempt++, now - retry_.since, showing_error_page_, timing_.retry);
    if (step.kind == RetryStep::Kind::show_error_page) {
        show_error_page(retry_.target, {retry_.target, std::string(plain_reason(problem)),
                                        retry_.detail, "Retry"});
        step = next_retry(retry_.attempt, now - retry_.since, true, timing_.retry);
    } else if (blanked) {
        if (loading_error_page_ || showing_error_page_)
            show_error_page_again();
        else if (committed_ == first_page_) {
            // The first page comes back, without running its scripts again; the tries go on
            // behind it.
            restoring_first_page_ = true;
            engine_.load(first_page_);
        } else {
            // The app's page is gone with the try; the error page says why, and the tries go
            // on behind it.
            show_error_page(retry_.target, {retry_.target, std::string(plain_reason(problem)),
                                            retry_.detail, "Retry"});
            step = next_retry(retry_.attempt, now - retry_.since, true, timing_.retry);
        }
    }
    schedule_retry(step.delay);
    // Dealt with: the page on screen stays, instead of the engine's own error text.
    return true;
}

void WindowLifecycle::run_script(std::string script) {
    // Until the first page has committed, the engine holds only its initial empty document; a
    // script run there would be lost or would cancel the first page's load. Until a frame of
    // that page is on screen, a script that navigates would leave the window blank until the
    // next page draws, which is the very flash the first page is there to prevent.
    if (!first_frame_shown_) {
        waiting_scripts_.push_back(std::move(script));
        return;
    }
    run_now(script);
}

void WindowLifecycle::first_frame_presented() {
    if (first_frame_shown_ || !first_committed_)
        return;
    first_frame_shown_ = true;
    first_page_scripts_ = std::exchange(waiting_scripts_, {});
    for (const std::string& script : first_page_scripts_)
        run_now(script);
}

void WindowLifecycle::run_now(const std::string& script) {
    engine_.run_script(script);
}

void WindowLifecycle::script_failed(std::string_view script, std::string_view message) {
    if (std::optional<std::string> address = assigned_location(script))
        stop_on_the_way_on(*address, LoadProblem::invalid_address, message);
}

void WindowLifecycle::engine_refused(std::string_view message) {
    if (loading_) {
        // A load under way reports its own failure, and this is only the console's word for it;
        // unless the engine ends that load as if it had merely been stopped.
        refusal_ = std::string(message);
        return;
    }
    std::optional<std::string> address;
    for (const std::string& script : first_page_scripts_)
        if (std::optional<std::string> named = assigned_location(script))
            address = std::move(named);
    if (address)
        stop_on_the_way_on(*address, LoadProblem::refused_by_engine, message);
}

void WindowLifecycle::stop_on_the_way_on(const std::string& address, LoadProblem problem,
                                         std::string_view message) {
    if (committed_ != first_page_ || showing_error_page_ || loading_error_page_)
        return;
    retry_timer_.cancel();
    retry_ = {};
    // Retry goes to the first page again, whose scripts then run again.
    show_error_page(first_page_,
                    {address.empty() ? first_page_ : address, std::string(plain_reason(problem)),
                     std::string(message), "Retry", first_page_});
}

void WindowLifecycle::page_process_ended() {
    if (leaving_)
        return;
    // The engine is still tearing the old process down while it reports the end; a load asked
    // for now can be lost, so the recovery waits for the loop's next turn.
    if (!recovery_timer_.running())
        recovery_timer_.start(std::chrono::milliseconds{0}, [this] { recover(); });
}

void WindowLifecycle::leaving() {
    leaving_ = true;
    recovery_timer_.cancel();
    retry_timer_.cancel();
    answer_timer_.cancel();
}

void WindowLifecycle::recover() {
    if (leaving_)
        return;
    const std::string shown = committed_.empty() ? first_page_ : committed_;
    if (showing_error_page_ && !error_page_html_.empty()) {
        // The error page itself is ours and cheap; show it again in the new process.
        show_error_page_again();
        return;
    }
    if (crashes_.record(clock_.now())) {
        retry_timer_.cancel();
        show_error_page(shown,
                        {shown, "This page stopped working", std::string(crash_reason), "Reload"});
        return;
    }
    // A retry waiting to be made would replace the page being restored; the restored page
    // starts its own way on.
    retry_timer_.cancel();
    if (shown == first_page_ || shown == "about:blank") {
        reloading_first_page_ = true;
        engine_.load(first_page_);
    } else
        engine_.load(shown);
}

void WindowLifecycle::schedule_retry(std::chrono::milliseconds delay) {
    retry_timer_.start(delay, [this] { retry_now(); });
}

void WindowLifecycle::retry_now() {
    if (retry_.target.empty())
        return;
    retry_load_ = true;
    engine_.try_address(retry_.target);
}

void WindowLifecycle::show_error_page(const std::string& address, const ErrorPageText& text) {
    error_page_html_ = error_page_html(text);
    error_page_address_ = address;
    show_error_page_again();
}

void WindowLifecycle::show_error_page_again() {
    loading_error_page_ = true;
    engine_.show_error_page(error_page_html_,
                            error_page_document_address(error_page_address_, own_origin_));
}

std::vector<WindowEvent> GeometryReports::changed(PhysicalSize size, PhysicalPosition position,
                                                  bool minimised) {
    std::vector<WindowEvent> events;
    if (minimised)
        return events;
    if (size != last_size_) {
        last_size_ = size;
        WindowEvent event{WindowEvent::Kind::resized};
        event.size = size;
        events.push_back(std::move(event));
    }
    if (position != last_position_) {
        last_position_ = position;
        WindowEvent event{WindowEvent::Kind::moved};
        event.position = position;
        events.push_back(std::move(event));
    }
    return events;
}

} // namespace oriel
