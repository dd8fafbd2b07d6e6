#include "oriel/gtk/gtk_close_flow.h"

#include "oriel/core/wire_names.h"
#include "oriel/gtk/gtk_backend.h"
#include "oriel/gtk/gtk_downloads.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <string_view>
#include <utility>
#include <webkit2/webkit2.h>

namespace oriel {
extern const std::string_view window_close_script;
}

namespace oriel::gtk {

namespace {

constexpr const char* blank = "about:blank";

} // namespace

void GtkCloseFlow::prepare(WebKitUserContentManager* content) {
    webkit_user_content_manager_register_script_message_handler(content,
                                                                wire::close_channel.data());
    std::string source(window_close_script);
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

GtkCloseFlow::GtkCloseFlow(GtkBackend& backend, GtkWidget* window, WebKitWebView* view,
                           std::function<bool()> ask_shell, std::function<void()> on_leaving)
    : backend_(backend), ask_shell_(std::move(ask_shell)), on_leaving_(std::move(on_leaving)),
      window_(window), view_(view), clock_(backend), sequence_(*this, clock_) {
    g_signal_connect(window_, "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, GtkCloseFlow* self) -> gboolean {
                         self->backend_.guarded([&] { self->request(); });
                         return TRUE;
                     }),
                     this);
    g_signal_connect(
        window_, "key-press-event",
        G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, GtkCloseFlow* self) -> gboolean {
            GdkModifierType mods =
                static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
            if (mods != GDK_CONTROL_MASK ||
                (event->keyval != GDK_KEY_w && event->keyval != GDK_KEY_W))
                return FALSE;
            self->backend_.guarded([&] { self->request(); });
            return TRUE;
        }),
        this);
    // The page agreed to close (or called window.close() in a window the engine lets it
    // close).
    g_signal_connect_swapped(view_, "close", G_CALLBACK(+[](GtkCloseFlow* self) {
                                 self->backend_.guarded([&] { self->sequence_.page_agreed(); });
                             }),
                             this);
    std::string message_signal =
        std::string("script-message-received::").append(wire::close_channel);
    g_signal_connect(webkit_web_view_get_user_content_manager(view_), message_signal.c_str(),
                     G_CALLBACK(+[](WebKitUserContentManager*, void*, GtkCloseFlow* self) {
                         self->backend_.guarded([&] { self->request(); });
                     }),
                     this);
    g_signal_connect(
        view_, "script-dialog",
        G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, GtkCloseFlow* self) -> gboolean {
            if (webkit_script_dialog_get_dialog_type(dialog) !=
                    WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM ||
                !self->sequence_.before_unload_asked())
                return FALSE;
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
            return TRUE;
        }),
        this);
    g_signal_connect(
        view_, "load-changed",
        G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, GtkCloseFlow* self) {
            // The blank page replaced the one that was leaving, so that one's pagehide and
            // unload have run.
            if (event == WEBKIT_LOAD_FINISHED &&
                g_strcmp0(webkit_web_view_get_uri(view), blank) == 0)
                self->backend_.guarded([&] { self->sequence_.page_left(); });
        }),
        this);
    g_signal_connect(
        view_, "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, GtkCloseFlow* self) {
            // From the loop, not from inside the engine's report: the window may go at once,
            // and the engine goes on with the view after its report.
            self->clock_.start(std::chrono::milliseconds(0),
                               [self] { self->sequence_.page_process_ended(); });
        }),
        this);
}

GtkCloseFlow::~GtkCloseFlow() {
    dismiss_question();
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
}

bool GtkCloseFlow::ask_shell() {
    return ask_shell_ && ask_shell_();
}

void GtkCloseFlow::ask_page() {
    webkit_web_view_try_close(view_);
}

std::vector<std::string> GtkCloseFlow::running_downloads() {
    return backend_.downloads().running_in(view_);
}

void GtkCloseFlow::ask_about_downloads(const std::vector<std::string>& names) {
    question_ = new_download_close_question(GTK_WINDOW(window_), names);
    g_signal_connect(question_, "response",
                     G_CALLBACK(+[](GtkDialog*, int response, GtkCloseFlow* self) {
                         self->backend_.guarded([&] {
                             self->sequence_.downloads_answered(
                                 response == GTK_RESPONSE_ACCEPT ? DownloadsAnswer::cancel_downloads
                                                                 : DownloadsAnswer::keep_window);
                         });
                     }),
                     this);
    gtk_widget_show(question_);
}

void GtkCloseFlow::bring_question_forward() {
    if (question_)
        gtk_window_present(GTK_WINDOW(question_));
}

void GtkCloseFlow::dismiss_question() {
    if (!question_)
        return;
    GtkWidget* question = std::exchange(question_, nullptr);
    g_signal_handlers_disconnect_by_data(question, this);
    gtk_widget_destroy(question);
}

void GtkCloseFlow::cancel_downloads() {
    backend_.downloads().cancel_in(view_);
}

void GtkCloseFlow::leave_page() {
    if (on_leaving_)
        on_leaving_();
    // The window goes from the screen at once, with its dialogs; the page leaves behind it.
    cancel_dialogs();
    gtk_widget_hide(window_);
    backend_.window_leaving();
    // A page that goes into the back-forward cache gets pagehide but never unload; this one
    // is not coming back.
    webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(view_), FALSE);
    webkit_web_view_load_uri(view_, blank);
}

void GtkCloseFlow::cancel_dialogs() {
    // The engine runs some dialogs of the page in a loop of their own until they are answered
    // (the print dialog): left on screen, that loop would keep the program running after the
    // window has gone. Answering Cancel lets the engine's call return, and the page with it.
    GList* toplevels = gtk_window_list_toplevels();
    // Held, since a dialog's answer may destroy other windows of the list.
    for (GList* item = toplevels; item; item = item->next)
        g_object_ref(item->data);
    for (GList* item = toplevels; item; item = item->next) {
        auto* other = GTK_WINDOW(item->data);
        if (GTK_IS_DIALOG(other) && gtk_window_get_transient_for(other) == GTK_WINDOW(window_))
            gtk_dialog_response(GTK_DIALOG(other), GTK_RESPONSE_CANCEL);
    }
    g_list_free_full(toplevels, g_object_unref);
}

void GtkCloseFlow::end_page_process() {
    webkit_web_view_terminate_web_process(view_);
}

void GtkCloseFlow::destroy() {
    gtk_widget_destroy(window_);
}

} // namespace oriel::gtk
