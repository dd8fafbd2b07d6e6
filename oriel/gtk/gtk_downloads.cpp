#include "oriel/gtk/gtk_downloads.h"

#include "oriel/core/downloads.h"
#include "oriel/gtk/callback_guard.h"
#include "oriel/gtk/glib_ptr.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <string>
#include <unistd.h>
#include <webkit2/webkit2.h>

namespace oriel::gtk {
namespace {

constexpr const char* state_key = "oriel-download";

// What the shell knows of one download.
struct DownloadState {
    // The file the user chose, and the file written until the download is complete.
    std::string chosen;
    std::string partial;
    bool failed = false;
};

DownloadState& state_of(WebKitDownload* download) {
    return *static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), state_key));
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
        (target.parent_path() / partial_download_name(target.filename().string(), "XXXXXX"))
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
    });
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer) {
    gboolean handled = FALSE;
    guard_callback([&] {
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
            "Save File", window_of(download), GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        gtk_file_chooser_set_current_folder(chooser, dialog_folder().c_str());
        gtk_file_chooser_set_current_name(
            chooser, sanitize_download_name(suggested ? suggested : "").c_str());
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
        // The download waits for its destination until the user has answered.
        g_signal_connect(dialog, "response", G_CALLBACK(on_response), g_object_ref(download));
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
        handled = TRUE;
    });
    return handled;
}

void on_failed(WebKitDownload* download, GError*, gpointer) {
    guard_callback([&] {
        DownloadState& state = state_of(download);
        state.failed = true;
        if (!state.partial.empty())
            g_unlink(state.partial.c_str());
    });
}

void on_finished(WebKitDownload* download, gpointer) {
    guard_callback([&] {
        DownloadState& state = state_of(download);
        // A failure is reported before the end; its partial file is already gone.
        if (state.failed || state.partial.empty())
            return;
        // Should the chosen name have become impossible meanwhile (a folder made there, say),
        // the complete file stays under its partial name rather than being thrown away.
        (void)g_rename(state.partial.c_str(), state.chosen.c_str());
    });
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    guard_callback([&] {
        g_object_set_data_full(G_OBJECT(download), state_key, new DownloadState,
                               [](gpointer state) { delete static_cast<DownloadState*>(state); });
        g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination),
                         nullptr);
        g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
        g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
    });
}

} // namespace

void ask_before_downloading(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

} // namespace oriel::gtk
