#include "oriel/gtk/gtk_page_guard.h"

#include "oriel/gtk/first_frame.h"
#include "oriel/gtk/glib_window_clock.h"
#include "oriel/gtk/gtk_backend.h"

#include <algorithm>
#include <gtk/gtk.h>
#include <optional>
#include <string>
#include <webkit2/webkit2.h>

namespace oriel::gtk {

namespace {

// How long scripts that wait for the first page's first frame wait at most, for a window that
// is shown but never presents a frame.
constexpr std::chrono::milliseconds first_frame_bound{1000};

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
    // What a load reports when the network process died while it waited for an answer: the
    // engine's own "internal error", which another network process may well not have.
    if (error->domain == g_quark_from_static_string("WebKitErrorDomain") && error->code == 300)
        return LoadProblem::engine_lost;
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

MouseButton button_of(WebKitNavigationAction* action) {
    switch (webkit_navigation_action_get_mouse_button(action)) {
    case 1:
        return MouseButton::primary;
    case 2:
        return MouseButton::middle;
    case 3:
        return MouseButton::secondary;
    default:
        return MouseButton::none;
    }
}

NavigationRequest::Kind kind_of(WebKitNavigationAction* action) {
    switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
        return NavigationRequest::Kind::link;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
        return NavigationRequest::Kind::form;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
        return NavigationRequest::Kind::back_forward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
        return NavigationRequest::Kind::reload;
    default:
        return NavigationRequest::Kind::other;
    }
}

std::string text_of(const char* text) {
    return text ? text : "";
}

} // namespace

GtkPageGuard::GtkPageGuard(GtkBackend& backend, WebKitWebView* view, std::string first_page,
                           std::string own_origin, Hooks hooks, WindowTiming timing)
    : backend_(backend), view_(view), hooks_(std::move(hooks)),
      clock_(std::make_unique<GlibWindowClock>(backend)),
      lifecycle_(std::make_unique<WindowLifecycle>(static_cast<WindowEngine&>(*this), *clock_,
                                                   std::move(first_page), std::move(own_origin),
                                                   timing)),
      unresponsive_(timing.unresponsive_patience),
      unresponsive_reports_(std::make_unique<WindowTimer>(*clock_)),
      unresponsive_patience_(timing.unresponsive_patience) {
    g_signal_connect_swapped(view_, "notify::is-web-process-responsive",
                             G_CALLBACK(+[](GtkPageGuard* self) {
                                 self->backend_.guarded([&] { self->on_responsiveness_changed(); });
                             }),
                             this);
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
                const std::string uri = text_of(webkit_web_view_get_uri(view));
                if (event == WEBKIT_LOAD_STARTED)
                    self->lifecycle_->load_started(uri);
                else if (event == WEBKIT_LOAD_COMMITTED)
                    self->lifecycle_->load_committed(uri);
                else if (event == WEBKIT_LOAD_FINISHED)
                    self->on_load_finished();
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
    g_signal_connect(view_, "create",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitNavigationAction* action,
                                    GtkPageGuard* self) -> GtkWidget* {
                         self->backend_.guarded([&] {
                             self->lifecycle_->new_window_requested(
                                 text_of(webkit_uri_request_get_uri(
                                     webkit_navigation_action_get_request(action))),
                                 text_of(webkit_web_view_get_uri(view)));
                         });
                         return nullptr;
                     }),
                     this);
    g_signal_connect(view_, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                    GtkPageGuard* self) {
                         if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
                             return;
                         self->backend_.guarded([&] { self->lifecycle_->page_process_ended(); });
                     }),
                     this);
}

GtkPageGuard::~GtkPageGuard() {
    dismiss_unresponsive_question();
    unresponsive_reports_.reset();
    g_cancellable_cancel(cancellable_.get());
    g_signal_handlers_disconnect_by_data(view_, this);
    first_frame_.reset();
    lifecycle_.reset();
}

bool GtkPageGuard::on_load_failed(int load_event, const char* uri, GError* error) {
    if (!uri)
        return false;
    return lifecycle_->load_failed({uri, problem_of(error, uri),
                                    error && error->message ? error->message : "", false,
                                    load_event == WEBKIT_LOAD_COMMITTED});
}

void GtkPageGuard::on_responsiveness_changed() {
    if (webkit_web_view_get_is_web_process_responsive(view_)) {
        unresponsive_reports_->cancel();
        unresponsive_.recovered();
        dismiss_unresponsive_question();
        return;
    }
    report_unresponsive();
}

void GtkPageGuard::report_unresponsive() {
    if (webkit_web_view_get_is_web_process_responsive(view_))
        return;
    if (unresponsive_.reported(clock_->now()))
        ask_about_unresponsive_page();
    // Reported again while it lasts, more often than the patience, so that it counts as one hang.
    unresponsive_reports_->start(
        std::max(unresponsive_patience_ / 2, std::chrono::milliseconds{100}),
        [this] { report_unresponsive(); });
}

void GtkPageGuard::ask_about_unresponsive_page() {
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view_));
    // Not modal: the window still closes as ever while the question is up.
    unresponsive_question_ = gtk_message_dialog_new(
        GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, GTK_DIALOG_DESTROY_WITH_PARENT,
        GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "The page is not responding.");
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(unresponsive_question_),
        "Reload it? What it holds that has not been saved is lost.");
    gtk_window_set_title(GTK_WINDOW(unresponsive_question_), "Page not responding");
    gtk_dialog_add_button(GTK_DIALOG(unresponsive_question_), "_Wait", GTK_RESPONSE_REJECT);
    GtkWidget* reload =
        gtk_dialog_add_button(GTK_DIALOG(unresponsive_question_), "_Reload", GTK_RESPONSE_ACCEPT);
    gtk_style_context_add_class(gtk_widget_get_style_context(reload), "destructive-action");
    // Enter, or a slip of the hand, waits: the page may yet answer with the user's work.
    gtk_dialog_set_default_response(GTK_DIALOG(unresponsive_question_), GTK_RESPONSE_REJECT);
    g_signal_connect(unresponsive_question_, "response",
                     G_CALLBACK(+[](GtkDialog*, int response, GtkPageGuard* self) {
                         self->backend_.guarded(
                             [&] { self->answered_about_unresponsive_page(response); });
                     }),
                     this);
    gtk_widget_show(unresponsive_question_);
}

void GtkPageGuard::answered_about_unresponsive_page(int response) {
    dismiss_unresponsive_question();
    if (response != GTK_RESPONSE_ACCEPT) {
        unresponsive_.waited(clock_->now());
        return;
    }
    unresponsive_reports_->cancel();
    unresponsive_.recovered();
    // A process that is stuck in a script takes no load: it goes, and the page comes back in a
    // new one, as after a crash.
    webkit_web_view_terminate_web_process(view_);
    lifecycle_->page_process_ended();
}

void GtkPageGuard::dismiss_unresponsive_question() {
    if (!unresponsive_question_)
        return;
    GtkWidget* question = std::exchange(unresponsive_question_, nullptr);
    g_signal_handlers_disconnect_by_data(question, this);
    gtk_widget_destroy(question);
}

void GtkPageGuard::on_load_finished() {
    ++finished_loads_;
    // Until the app has been on screen, a page that came empty (an answer that closed before
    // any of it, which the engine takes for a whole, empty page) is no page of the app. Its
    // bytes are only asked for then.
    WebKitWebResource* page =
        lifecycle_->app_shown() ? nullptr : webkit_web_view_get_main_resource(view_);
    if (!page)
        return lifecycle_->load_finished();
    struct Asked {
        GtkPageGuard* guard;
        unsigned load;
        GRef<GCancellable> cancellable;
    };
    auto* asked = new Asked{this, finished_loads_, cancellable_};
    webkit_web_resource_get_data(
        page, cancellable_.get(),
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
            gsize length = 0;
            GError* error = nullptr;
            GUniquePtr<guchar> bytes(webkit_web_resource_get_data_finish(
                WEBKIT_WEB_RESOURCE(source), result, &length, &error));
            GErrorPtr owned(error);
            if (g_cancellable_is_cancelled(asked->cancellable.get()))
                return;
            GtkPageGuard* self = asked->guard;
            // A later load has finished meanwhile: this one's answer is moot.
            if (asked->load != self->finished_loads_)
                return;
            // The engine ends the bytes of an empty page with a NUL of its own.
            const guchar* begin = bytes.get();
            const bool empty = !error && std::all_of(begin, begin + length, [](guchar c) {
                return c == 0 || g_ascii_isspace(c);
            });
            self->backend_.guarded([&] { self->lifecycle_->load_finished(empty); });
        },
        asked);
}

bool GtkPageGuard::on_decide_policy(WebKitPolicyDecision* decision, int type) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision))
            return false;
        WebKitURIResponse* response =
            webkit_response_policy_decision_get_response(response_decision);
        WebKitURIRequest* request = webkit_response_policy_decision_get_request(response_decision);
        SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
        const LoadResponse answer{
            text_of(webkit_uri_request_get_uri(request)),
            webkit_uri_response_get_status_code(response),
            text_of(webkit_uri_response_get_mime_type(response)),
            webkit_response_policy_decision_is_mime_type_supported(response_decision) != FALSE,
            is_attachment(response),
            declared_length(response),
            text_of(headers ? soup_message_headers_get_one(headers, "Retry-After") : nullptr)};
        if (lifecycle_->response_received(answer) == WindowLifecycle::ResponseDecision::use)
            return false;
        webkit_policy_decision_ignore(decision);
        return true;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return false;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    NavigationRequest request;
    request.kind = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                       ? NavigationRequest::Kind::new_window
                       : kind_of(action);
    request.target =
        text_of(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    request.button = button_of(action);
    request.redirect = webkit_navigation_action_is_redirect(action);
    if (lifecycle_->navigation_requested(request, text_of(webkit_web_view_get_uri(view_))) ==
        WindowLifecycle::Decision::allow)
        return false;
    webkit_policy_decision_ignore(decision);
    return true;
}

void GtkPageGuard::load(const std::string& address) {
    webkit_web_view_load_uri(view_, address.c_str());
}

// A failed load keeps the page on screen here, so trying an address is loading it.
void GtkPageGuard::try_address(const std::string& address) {
    load(address);
}

void GtkPageGuard::show_error_page(const std::string& html, const std::string& document_address) {
    webkit_web_view_load_alternate_html(view_, html.c_str(), document_address.c_str(), nullptr);
}

void GtkPageGuard::run_script(const std::string& script) {
    if (hooks_.run_script)
        hooks_.run_script(script);
}

void GtkPageGuard::watch_first_frame() {
    first_frame_ = FirstFrameWatch::start(view_, first_frame_bound, [this] {
        backend_.guarded([&] { lifecycle_->first_frame_presented(); });
    });
}

void GtkPageGuard::loading_background(bool on) {
    if (hooks_.loading_background)
        hooks_.loading_background(on);
}

bool GtkPageGuard::report(const WindowEvent& event) {
    return hooks_.report && hooks_.report(event);
}

bool GtkPageGuard::shows_first_page_document(const std::string& address) {
    return hooks_.shows_first_page_document && hooks_.shows_first_page_document(address);
}

} // namespace oriel::gtk
