#include "oriel/gtk/gtk_downloads.h"

#include "oriel/core/downloads.h"
#include "oriel/gtk/callback_guard.h"
#include "oriel/gtk/glib_ptr.h"

#include <algorithm>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <string>
#include <unistd.h>
#include <webkit2/webkit2.h>

namespace oriel::gtk {
namespace {

constexpr const char* state_key = "oriel-download";
// The engine writes a download to a file of its own, the destination's name with this added,
// and gives it the destination's name once it is complete.
constexpr std::string_view engine_partial_suffix = ".wkdownload";

// What the shell knows of one download.
struct DownloadState {
    GtkDownloads* owner = nullptr;
    // The file the user chose, and the file written until the download is complete.
    std::string chosen;
    std::string partial;
    bool failed = false;
    // Cancelled by the shell, which has removed the partial file already.
    bool cancelled = false;
};

DownloadState& state_of(WebKitDownload* download) {
    return *static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), state_key));
}

// Has its partial file and is still writing it.
bool writing(const DownloadState& state) {
    return !state.partial.empty() && !state.failed && !state.cancelled;
}

std::filesystem::path dialog_folder() {
    const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    const std::filesystem::path home = g_get_home_dir();
    return download_folder(configured ? std::optional<std::filesystem::path>(configured)
                                      : std::nullopt,
                           home, g_file_test((home / "Downloads").c_str(), G_FILE_TEST_IS_DIR));
}

GtkWindow* window_of(WebKitDownload* download) {
    WebKitWebView* view = webkit_download_get_web_view(download);
    if (!view)
        return nullptr;
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    return gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
}

// Makes the partial file beside `chosen`, under a name nobody else has, and hands it to the
// engine; false when it cannot be made.
bool start_writing(WebKitDownload* download, const std::string& chosen) {
    const std::filesystem::path target = chosen;
    std::string pattern =
        (target.parent_path() /
         partial_download_name(target.filename().string(), "XXXXXX", engine_partial_suffix))
            .string();
    // The mode before the umask, as for any file the user makes; the rename keeps it.
    const int descriptor = g_mkstemp_full(pattern.data(), O_RDWR | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return false;
    ::close(descriptor);
    GUniquePtr<char> uri(g_filename_to_uri(pattern.c_str(), nullptr, nullptr));
    if (!uri) {
        g_unlink(pattern.c_str());
        return false;
    }
    DownloadState& state = state_of(download);
    state.chosen = chosen;
    state.partial = pattern;
    // Only the partial file, which was made for this download, is ever overwritten.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri.get());
    return true;
}

void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
    guard_callback([&] {
        GRef<WebKitDownload> download = GRef<WebKitDownload>::adopt(WEBKIT_DOWNLOAD(data));
        GRef<GtkNativeDialog> owned = GRef<GtkNativeDialog>::adopt(dialog);
        GUniquePtr<char> chosen;
        if (response == GTK_RESPONSE_ACCEPT)
            chosen.reset(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
        if (!chosen || !start_writing(download.get(), chosen.get()))
            webkit_download_cancel(download.get());
        if (GtkDownloads* owner = state_of(download.get()).owner)
            owner->dialog_answered();
    });
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer) {
    gboolean handled = FALSE;
    guard_callback([&] {
        GtkDownloads* owner = state_of(download).owner;
        if (!owner)
            return;
        // The download waits for its destination until the user has answered.
        owner->ask_destination(download, suggested ? suggested : "");
        handled = TRUE;
    });
    return handled;
}

// Tells the user that a download whose length the server did not announce has ended: the
// engine reports such a download complete even when the connection broke off before its end,
// so the file may lack its end, and only the user can judge.
void say_length_unknown(WebKitDownload* download, const std::string& chosen) {
    GtkWidget* message = gtk_message_dialog_new(
        window_of(download), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK,
        "%s may be incomplete", std::filesystem::path(chosen).filename().c_str());
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(message), "%s",
        "The server did not say how long the file is, so whether all of it arrived cannot be "
        "told. It was saved as it came.");
    gtk_window_set_title(GTK_WINDOW(message), "Download may be incomplete");
    g_signal_connect(message, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(message);
}

void on_failed(WebKitDownload* download, GError*, gpointer) {
    guard_callback([&] {
        DownloadState& state = state_of(download);
        state.failed = true;
        if (!state.partial.empty() && !state.cancelled)
            g_unlink(state.partial.c_str());
    });
}

void on_finished(WebKitDownload* download, gpointer) {
    guard_callback([&] {
        DownloadState& state = state_of(download);
        // The engine reports a download complete when its connection closed, even one cut
        // short: a length that was announced must have arrived in full.
        // (A length of the encoded body, gzip's say, is no length of the file.)
        WebKitURIResponse* response = webkit_download_get_response(download);
        const guint64 announced = response ? webkit_uri_response_get_content_length(response) : 0;
        SoupMessageHeaders* headers =
            response ? webkit_uri_response_get_http_headers(response) : nullptr;
        const char* encoding =
            headers ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
        const bool length_known =
            announced > 0 && (!encoding || g_ascii_strcasecmp(encoding, "identity") == 0);
        if (!state.failed && !state.cancelled && !state.partial.empty() && length_known &&
            webkit_download_get_received_data_length(download) != announced) {
            state.failed = true;
            g_unlink(state.partial.c_str());
        }
        // A failure is reported before the end; its partial file is already gone.
        if (!state.failed && !state.cancelled && !state.partial.empty()) {
            // Should the chosen name have become impossible meanwhile (a folder made there,
            // say), the complete file stays under its partial name rather than being thrown
            // away.
            (void)g_rename(state.partial.c_str(), state.chosen.c_str());
            if (!length_known)
                say_length_unknown(download, state.chosen);
        }
        if (state.owner) {
            // The engine may hold its last reference in the shell's list.
            GRef<WebKitDownload> kept = GRef<WebKitDownload>::retain(download);
            state.owner->ended(download);
        }
    });
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer owner) {
    guard_callback([&] { static_cast<GtkDownloads*>(owner)->started(download); });
}

} // namespace

GtkDownloads::GtkDownloads(WebKitWebContext* context) : context_(context) {
    g_signal_connect(context_, "download-started", G_CALLBACK(on_download_started), this);
}

GtkDownloads::~GtkDownloads() {
    g_signal_handlers_disconnect_by_data(context_, this);
    for (const GRef<WebKitDownload>& download : downloads_)
        state_of(download.get()).owner = nullptr;
}

void GtkDownloads::started(WebKitDownload* download) {
    auto* state = new DownloadState;
    state->owner = this;
    g_object_set_data_full(G_OBJECT(download), state_key, state,
                           [](gpointer state) { delete static_cast<DownloadState*>(state); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
    downloads_.push_back(GRef<WebKitDownload>::retain(download));
}

void GtkDownloads::ask_destination(WebKitDownload* download, std::string suggested) {
    if (dialog_up_) {
        waiting_.emplace_back(GRef<WebKitDownload>::retain(download), std::move(suggested));
        return;
    }
    show_dialog(download, suggested);
}

void GtkDownloads::show_dialog(WebKitDownload* download, const std::string& suggested) {
    dialog_up_ = true;
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        "Save File", window_of(download), GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_folder(chooser, dialog_folder().c_str());
    gtk_file_chooser_set_current_name(chooser, sanitize_download_name(suggested).c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), g_object_ref(download));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void GtkDownloads::dialog_answered() {
    dialog_up_ = false;
    while (!waiting_.empty()) {
        auto [download, suggested] = std::move(waiting_.front());
        waiting_.pop_front();
        // One cancelled meanwhile (its window closed, say) asks nothing any more.
        if (state_of(download.get()).cancelled || !webkit_download_get_web_view(download.get()))
            continue;
        show_dialog(download.get(), suggested);
        return;
    }
}

void GtkDownloads::ended(WebKitDownload* download) {
    const auto found =
        std::find_if(downloads_.begin(), downloads_.end(),
                     [&](const GRef<WebKitDownload>& known) { return known.get() == download; });
    if (found == downloads_.end())
        return;
    state_of(download).owner = nullptr;
    downloads_.erase(found);
}

std::vector<std::string> GtkDownloads::running_in(WebKitWebView* view) const {
    std::vector<std::string> names;
    for (const GRef<WebKitDownload>& download : downloads_) {
        const DownloadState& state = state_of(download.get());
        if (writing(state) && webkit_download_get_web_view(download.get()) == view)
            names.push_back(std::filesystem::path(state.chosen).filename().string());
    }
    return names;
}

void GtkDownloads::cancel_in(WebKitWebView* view) {
    cancel_where(view, false);
}

void GtkDownloads::cancel_all() {
    cancel_where(nullptr, true);
}

void GtkDownloads::cancel_where(WebKitWebView* view, bool every_view) {
    // Cancelling ends a download later, when the engine has stopped it; its partial file
    // goes now, for the program may be about to end.
    for (const GRef<WebKitDownload>& download : std::vector<GRef<WebKitDownload>>(downloads_)) {
        DownloadState& state = state_of(download.get());
        if (!writing(state) ||
            (!every_view && webkit_download_get_web_view(download.get()) != view))
            continue;
        state.cancelled = true;
        g_unlink(state.partial.c_str());
        webkit_download_cancel(download.get());
    }
}

GtkWidget* new_download_close_question(GtkWindow* parent, const std::vector<std::string>& names) {
    const DownloadCloseQuestion question = download_close_question(names);
    constexpr auto flags =
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
    GtkWidget* dialog = gtk_message_dialog_new(parent, flags, GTK_MESSAGE_QUESTION,
                                               GTK_BUTTONS_NONE, "%s", question.message.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             question.detail.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), ("_" + question.keep).c_str(), GTK_RESPONSE_REJECT);
    GtkWidget* close = gtk_dialog_add_button(
        GTK_DIALOG(dialog), ("_" + question.cancel_and_close).c_str(), GTK_RESPONSE_ACCEPT);
    gtk_style_context_add_class(gtk_widget_get_style_context(close), "destructive-action");
    // Enter, or a slip of the hand, keeps the download.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
    return dialog;
}

} // namespace oriel::gtk
