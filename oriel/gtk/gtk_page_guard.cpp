#include "oriel/gtk/gtk_page_guard.h"

#include "oriel/gtk/gtk_backend.h"

#include <gtk/gtk.h>
#include <optional>
#include <string>
#include <webkit2/webkit2.h>

namespace oriel::gtk {

namespace {

std::chrono::milliseconds now() {
    return std::chrono::milliseconds(g_get_monotonic_time() / 1000);
}

LoadProblem problem_of(const GError* error, const char* uri) {
    if (!error)
        return LoadProblem::other;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CONNECTION_REFUSED:
            return LoadProblem::refused;
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE:
            return LoadProblem::unreachable;
        case G_IO_ERROR_CONNECTION_CLOSED:
        case G_IO_ERROR_NOT_CONNECTED:
            return LoadProblem::reset;
        case G_IO_ERROR_TIMED_OUT:
            return LoadProblem::timed_out;
        case G_IO_ERROR_PARTIAL_INPUT:
            return LoadProblem::closed_before_headers;
        case G_IO_ERROR_HOST_NOT_FOUND:
            return LoadProblem::name_not_resolved;
        case G_IO_ERROR_CANCELLED:
            return LoadProblem::cancelled;
        default:
            return LoadProblem::other;
        }
    }
    if (error->domain == G_RESOLVER_ERROR)
        return LoadProblem::name_not_resolved;
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        switch (error->code) {
        case WEBKIT_NETWORK_ERROR_CANCELLED:
            return LoadProblem::cancelled;
        // What a load reports when the network process died under it.
        case WEBKIT_NETWORK_ERROR_TRANSPORT:
            return LoadProblem::engine_lost;
        case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
            return LoadProblem::unknown_scheme;
        default:
            return LoadProblem::other;
        }
    }
    // The engine turns FTP away with its own internal error, not as an unknown scheme.
    if (error->domain == g_quark_from_static_string("WebKitInternal") && uri &&
        g_strcmp0(g_uri_peek_scheme(uri), "ftp") == 0)
        return LoadProblem::unknown_scheme;
    if (error->domain == WEBKIT_POLICY_ERROR) {
        switch (error->code) {
        // What the engine says of an address whose scheme nothing here can show.
        case WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI:
            return LoadProblem::unknown_scheme;
        // A port that browsers never connect to (X11's 6000, mail's 25, ...): no load will
        // ever start there.
        case WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT:
            return LoadProblem::other;
        default:
            return LoadProblem::cancelled;
        }
    }
    return LoadProblem::other;
}

// The length an answer declares, when it declares one.
std::optional<std::uint64_t> declared_length(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    if (!headers || soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH)
        return std::nullopt;
    return static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
}

// Whether an answer asks to be saved as a file rather than shown, as the engine reads it.
bool is_attachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    char* disposition = nullptr;
    if (!headers || !soup_message_headers_get_content_disposition(headers, &disposition, nullptr))
        return false;
    const bool attachment = g_ascii_strcasecmp(disposition, "attachment") == 0;
    g_free(disposition);
    return attachment;
}

constexpr const char* crash_reason = "the page's process ended unexpectedly";

// How long after a drop a stopped load counts as stopped by it.
constexpr std::chrono::milliseconds drop_interrupts_for{2000};

} // namespace

template <unsigned GtkPageGuard::*timer, void (GtkPageGuard::*fire)()>
void GtkPageGuard::start_timer(std::chrono::milliseconds delay) {
    this->*timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        [](gpointer data) -> gboolean {
            auto* self = static_cast<GtkPageGuard*>(data);
            self->*timer = 0;
            self->backend_.guarded([&] { (self->*fire)(); });
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

GtkPageGuard::GtkPageGuard(GtkBackend& backend, WebKitWebView* view, std::string first_page,
                           std::string own_origin, Hooks hooks)
    : backend_(backend), view_(view), first_page_(std::move(first_page)),
      own_origin_(std::move(own_origin)), hooks_(std::move(hooks)) {
    g_signal_connect(view_, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, const char* uri,
                                    GError* error, GtkPageGuard* self) -> gboolean {
                         bool handled = false;
                         self->backend_.guarded(
                             [&] { handled = self->on_load_failed(event, uri, error); });
                         return handled;
                     }),
                     this);
    g_signal_connect(
        view_, "load-changed",
        G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, GtkPageGuard* self) {
            self->backend_.guarded([&] {
                const char* uri = webkit_web_view_get_uri(view);
                if (event == WEBKIT_LOAD_STARTED)
                    self->on_load_started(uri);
                else if (event == WEBKIT_LOAD_COMMITTED)
                    self->on_committed(uri);
            });
        }),
        this);
    g_signal_connect(view_, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, GtkPageGuard* self) -> gboolean {
                         bool handled = false;
                         self->backend_.guarded(
                             [&] { handled = self->on_decide_policy(decision, type); });
                         return handled;
                     }),
                     this);
    g_signal_connect(view_, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                    GtkPageGuard* self) {
                         self->backend_.guarded([&] { self->on_process_ended(reason); });
                     }),
                     this);
}

GtkPageGuard::~GtkPageGuard() {
    cancel_retry();
    stop_waiting_for_answer();
    if (recovery_)
        g_source_remove(recovery_);
    g_signal_handlers_disconnect_by_data(view_, this);
}

bool GtkPageGuard::on_load_failed(int load_event, const char* uri, GError* error) {
    // A load that failed after its page was shown has shown what it could, as in a browser.
    if (load_event != WEBKIT_LOAD_STARTED || !uri)
        return false;
    LoadProblem problem = problem_of(error, uri);
    std::string detail = error && error->message ? error->message : "";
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
    if (problem == LoadProblem::cancelled && shows_nothing_of_the_app() && dropped_at_ &&
        now() - *dropped_at_ < drop_interrupts_for) {
        // A file dropped on the first page: the engine stopped the way on to go to the file,
        // which the shell refuses, so nothing would load at all. The way on starts again.
        cancel_retry();
        retry_ = Retry{asked_uri_.empty() ? std::string(uri) : asked_uri_, now(), 0, problem, {}};
        schedule(std::chrono::milliseconds{0});
        return true;
    }
    // Only where nothing of the app's is on screen yet: the first page, or the error page.
    if (shows_error_page_at_once(problem) && shows_nothing_of_the_app()) {
        cancel_retry();
        retry_ = {};
        // The address that was asked for, which the page names and Retry goes to again, not
        // where its redirects led.
        const std::string address = asked_uri_.empty() ? std::string(uri) : asked_uri_;
        if (problem == LoadProblem::refused_by_engine) {
            // The engine would refuse it from the error page too; Retry starts over.
            stop_on_the_way_on(address, problem, detail.c_str());
            return true;
        }
        show_error_page(address,
                        {address, std::string(plain_reason(problem)), std::move(detail), "Retry"});
        return true;
    }
    if (!counts_as_unreachable(problem))
        return false;

    if (retry_.target != uri) {
        retry_ = Retry{uri, now(), 0, problem, {}};
        showing_error_page_ = false;
    }
    retry_.problem = problem;
    retry_.detail = problem == LoadProblem::empty_server_error
                        ? "The server answered with an empty error."
                        : (error && error->message ? error->message : "");
    RetryStep step = next_retry(retry_.attempt++, now() - retry_.since, showing_error_page_);
    if (step.kind == RetryStep::Kind::show_error_page) {
        show_error_page(retry_.target, {retry_.target, std::string(plain_reason(problem)),
                                        retry_.detail, "Retry"});
        step = next_retry(retry_.attempt, now() - retry_.since, true);
    }
    schedule(step.delay);
    // Handled: the page on screen stays, instead of the engine's own error text.
    return true;
}

void GtkPageGuard::on_script_failed(std::string_view script, const char* message) {
    if (std::optional<std::string> address = assigned_location(script))
        stop_on_the_way_on(*address, LoadProblem::invalid_address, message);
}

void GtkPageGuard::on_security_refusal(const std::vector<std::string>& scripts,
                                       const char* message) {
    if (webkit_web_view_is_loading(view_)) {
        // A load under way reports its own failure, and this is only the console's word for
        // it; unless the engine ends that load as if it had merely been stopped.
        refusal_ = message ? message : "";
        return;
    }
    std::optional<std::string> address;
    for (const std::string& script : scripts)
        if (std::optional<std::string> named = assigned_location(script))
            address = std::move(named);
    if (address)
        stop_on_the_way_on(*address, LoadProblem::refused_by_engine, message);
}

void GtkPageGuard::stop_on_the_way_on(const std::string& address, LoadProblem problem,
                                      const char* message) {
    if (committed_uri_ != first_page_ || showing_error_page_ || loading_error_page_)
        return;
    cancel_retry();
    retry_ = {};
    // Retry goes to the first page again, whose scripts then run again.
    show_error_page(first_page_,
                    {address.empty() ? first_page_ : address, std::string(plain_reason(problem)),
                     message ? message : "", "Retry", first_page_});
}

void GtkPageGuard::on_drop() {
    dropped_at_ = now();
}

bool GtkPageGuard::shows_nothing_of_the_app() const {
    return committed_uri_ == first_page_ || showing_error_page_;
}

void GtkPageGuard::on_load_started(const char* uri) {
    // Another address than the one being retried: the page or the user went elsewhere.
    if (!retry_load_ && !loading_error_page_ && uri && *uri && retry_.target != uri && timer_) {
        cancel_retry();
        retry_ = {};
    }
    retry_load_ = false;
    wait_for_answer();
}

void GtkPageGuard::wait_for_answer() {
    stop_waiting_for_answer();
    // Only the way on from the first page, or from the error page, is watched: a page of the
    // app stays on screen while its next one takes its time, as in a browser. The view's own
    // address still names the page on screen when a load starts, so the address asked for
    // tells the first page's own loads apart.
    if (loading_error_page_ || !shows_nothing_of_the_app() || asked_uri_.empty() ||
        asked_uri_ == first_page_)
        return;
    start_timer<&GtkPageGuard::answer_timer_, &GtkPageGuard::on_no_answer>(
        answer_patience(given_up_for_silence_));
}

void GtkPageGuard::stop_waiting_for_answer() {
    if (answer_timer_)
        g_source_remove(std::exchange(answer_timer_, 0));
}

void GtkPageGuard::on_no_answer() {
    // A load that failed meanwhile has been dealt with; one that started since is watched
    // itself.
    if (!webkit_web_view_is_loading(view_) || loading_error_page_ || !shows_nothing_of_the_app())
        return;
    const std::string address = asked_uri_;
    const RetryPolicy policy;
    const auto waited = answer_patience(given_up_for_silence_++);
    if (retry_.target != address || !showing_error_page_)
        retry_ = Retry{address, now(), 0, LoadProblem::timed_out, unanswered_detail(waited)};
    if (!showing_error_page_)
        // Replaces the load that waits, so the server sees that request go.
        show_error_page(address, {address, std::string(plain_reason(LoadProblem::timed_out)),
                                  retry_.detail, "Retry"});
    // The server is asked again, as behind every error page; the new request replaces the one
    // that waits.
    schedule(policy.quiet_delay);
}

void GtkPageGuard::on_committed(const char* uri) {
    stop_waiting_for_answer();
    std::string address = uri ? uri : "";
    refusal_.clear();
    if (loading_error_page_) {
        loading_error_page_ = false;
        showing_error_page_ = true;
        committed_uri_ = address;
        return;
    }
    // An address of the page files that names none of them (one that a page made up, or the
    // startup address) shows the first page's document, whose way on runs only at the first
    // page's own address: it would stay, blank, for ever. Reached from the app, the window goes
    // back to the first page, which sends it on to the app; reached on the way on itself,
    // going back would only come here again, so the error page says why. (The first page's
    // own address as the startup address keeps the first page, as an empty one does.)
    if (address != first_page_ && hooks_.shows_first_page_document &&
        hooks_.shows_first_page_document(address)) {
        if (committed_uri_ == first_page_ && !showing_error_page_) {
            stop_on_the_way_on(address, LoadProblem::no_page,
                               "It names no page of the app: at the window's own addresses "
                               "there is only its loading page.");
            return;
        }
        showing_error_page_ = false;
        committed_uri_ = address;
        reloading_first_page_ = true;
        webkit_web_view_load_uri(view_, first_page_.c_str());
        return;
    }
    // A page has come: the next silence is given the first patience again.
    if (address != first_page_)
        given_up_for_silence_ = 0;
    // The first page again from the error page (its Retry or Reload): the way on starts over.
    const bool from_error_page = std::exchange(showing_error_page_, false);
    committed_uri_ = address;
    if (address == retry_.target || retry_.target.empty()) {
        cancel_retry();
        retry_ = {};
    }
    if (address == first_page_ &&
        (std::exchange(reloading_first_page_, false) || from_error_page) && hooks_.first_page_again)
        hooks_.first_page_again();
}

bool GtkPageGuard::on_decide_policy(WebKitPolicyDecision* decision, int type) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision))
            return false;
        WebKitURIResponse* response =
            webkit_response_policy_decision_get_response(response_decision);
        WebKitURIRequest* request = webkit_response_policy_decision_get_request(response_decision);
        const unsigned status = webkit_uri_response_get_status_code(response);
        if (shows_nothing_of_the_app()) {
            // The engine ends such a load as if it had been stopped, which would leave the
            // first page on screen for ever; its failure is told apart by this answer.
            const char* type = webkit_uri_response_get_mime_type(response);
            if (std::optional<std::string> detail = answer_without_page(
                    status, type ? type : "",
                    webkit_response_policy_decision_is_mime_type_supported(response_decision),
                    is_attachment(response)))
                answer_without_page_ = {webkit_uri_request_get_uri(request), std::move(*detail)};
        }
        if (!is_empty_server_error(status, declared_length(response)))
            return false;
        refused_answer_ = webkit_uri_request_get_uri(request);
        webkit_policy_decision_ignore(decision);
        return true;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(navigation);
        const char* target =
            webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // The view's own address does not name a page's navigation until it commits, and
        // names only the last hop of a redirect; the address asked for is known here.
        if (!webkit_navigation_action_is_redirect(action))
            asked_uri_ = target ? target : "";
        // History never leads back to the first page: it was only the way in, and going back
        // to it would show it for as long as the way on takes. Going back from the first page
        // after it does nothing, as at the start of a browser's history.
        if (webkit_navigation_action_get_navigation_type(action) !=
            WEBKIT_NAVIGATION_TYPE_BACK_FORWARD)
            return false;
        if (g_strcmp0(target, first_page_.c_str()) != 0 || committed_uri_ == first_page_)
            return false;
        webkit_policy_decision_ignore(decision);
        return true;
    }
    return false;
}

void GtkPageGuard::on_process_ended(int reason) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        return;
    // The engine is still tearing the old process down while it reports the end; a load
    // asked for now can be lost, so the recovery waits for the loop's next turn.
    if (!recovery_)
        recovery_ = g_idle_add(
            [](gpointer data) -> gboolean {
                auto* self = static_cast<GtkPageGuard*>(data);
                self->recovery_ = 0;
                self->backend_.guarded([&] { self->recover(); });
                return G_SOURCE_REMOVE;
            },
            this);
}

void GtkPageGuard::recover() {
    std::string shown = committed_uri_.empty() ? first_page_ : committed_uri_;
    if (showing_error_page_ && !error_page_html_.empty()) {
        // The error page itself is ours and cheap; show it again in the new process.
        show_error_page(error_page_address_, {});
        return;
    }
    if (crashes_.record(now())) {
        cancel_retry();
        show_error_page(shown, {shown, "This page stopped working", crash_reason, "Reload"});
        return;
    }
    // A retry waiting to be made would replace the page being restored; the restored page
    // starts its own way on.
    cancel_retry();
    if (shown == first_page_ || shown == "about:blank") {
        reloading_first_page_ = true;
        webkit_web_view_load_uri(view_, first_page_.c_str());
    } else
        webkit_web_view_load_uri(view_, shown.c_str());
}

void GtkPageGuard::schedule(std::chrono::milliseconds delay) {
    cancel_retry();
    start_timer<&GtkPageGuard::timer_, &GtkPageGuard::retry_now>(delay);
}

void GtkPageGuard::cancel_retry() {
    if (timer_)
        g_source_remove(std::exchange(timer_, 0));
}

void GtkPageGuard::retry_now() {
    if (retry_.target.empty())
        return;
    retry_load_ = true;
    webkit_web_view_load_uri(view_, retry_.target.c_str());
}

void GtkPageGuard::show_error_page(const std::string& address, ErrorPageText text) {
    if (!text.address.empty()) {
        error_page_html_ = error_page_html(text);
        error_page_address_ = address;
    }
    loading_error_page_ = true;
    std::string document = error_page_document_address(error_page_address_, own_origin_);
    webkit_web_view_load_alternate_html(view_, error_page_html_.c_str(), document.c_str(), nullptr);
}

} // namespace oriel::gtk
