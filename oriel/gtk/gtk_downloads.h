#pragma once

#include "oriel/gtk/glib_ptr.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitDownload WebKitDownload;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace oriel::gtk {

// Makes every download of a web context ask first, and keeps the ones still being written.
// The save dialog opens in the user's download folder with the suggested name made safe; it
// asks before replacing a file; Cancel writes and deletes nothing. The download is written
// beside the chosen file under a hidden partial name and only takes the chosen name once it
// is complete, so an interrupted download leaves nothing there, and a file that it replaces
// stays whole until then.
class GtkDownloads {
  public:
    explicit GtkDownloads(WebKitWebContext* context);
    ~GtkDownloads();
    GtkDownloads(const GtkDownloads&) = delete;
    GtkDownloads& operator=(const GtkDownloads&) = delete;

    // The names of the files that downloads started in `view` are still writing, in the
    // order they started.
    std::vector<std::string> running_in(WebKitWebView* view) const;
    // Cancels the downloads started in `view` that are still being written and removes
    // their partial files at once; complete files stay as they are.
    void cancel_in(WebKitWebView* view);
    // The same for every download still being written, whatever window it came from.
    void cancel_all();

    // For the engine's signals.
    void started(WebKitDownload* download);
    void ended(WebKitDownload* download);
    // A download asks where to go: one save dialog at a time, in the order they asked, since
    // a page can start any number of downloads at once.
    void ask_destination(WebKitDownload* download, std::string suggested);
    void dialog_answered();

  private:
    void cancel_where(WebKitWebView* view, bool every_view);
    void show_dialog(WebKitDownload* download, const std::string& suggested);

    WebKitWebContext* context_;
    // The downloads that have started and not ended.
    std::vector<GRef<WebKitDownload>> downloads_;
    bool dialog_up_ = false;
    std::deque<std::pair<GRef<WebKitDownload>, std::string>> waiting_;
};

// A modal question over `parent` whether to cancel the downloads writing `names` and close
// it. It answers GTK_RESPONSE_ACCEPT for closing; any other answer keeps the window. Its
// owner shows it and destroys it.
GtkWidget* new_download_close_question(GtkWindow* parent, const std::vector<std::string>& names);

} // namespace oriel::gtk
