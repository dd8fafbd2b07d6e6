#pragma once

#include "oriel/win32/webview2/com_ptr.h"
#include "oriel/win32/webview2/webview2_download_interfaces.h"

#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace oriel::webview2 {

// A web view's downloads, taken over from the engine (whose own download flyout is hidden):
// each asks the user where to save it in the system's save dialog, one dialog at a time, opened
// in the Downloads folder with the page's name made safe and asking before it replaces a file.
// The engine writes under a partial name beside the chosen file, which takes the chosen name
// once the download is complete and is removed when it fails or is cancelled, so that the chosen
// name only ever holds a complete file.
class WebView2Downloads {
  public:
    using Post = std::function<void(std::function<void()>)>;
    using OnError = std::function<void(std::exception_ptr)>;

    // The view's downloads, where its runtime has the DownloadStarting event; nothing where it
    // has not, and its downloads stay the engine's own.
    static std::unique_ptr<WebView2Downloads> attach(const ComPtr<ICoreWebView2>& web_view,
                                                     HWND owner, Post post, OnError on_error);
    WebView2Downloads(const WebView2Downloads&) = delete;
    WebView2Downloads& operator=(const WebView2Downloads&) = delete;
    // Downloads still being written are cancelled, and their partial files removed.
    ~WebView2Downloads();

    // The names of the files still being written, in the order they started.
    std::vector<std::string> running() const;
    void cancel_all();

  private:
    struct Download {
        ComPtr<ICoreWebView2DownloadOperation> operation;
        EventToken state_token{};
        // Until the user has chosen, the event's arguments and their deferral.
        ComPtr<ICoreWebView2DownloadStartingEventArgs> args;
        ComPtr<ICoreWebView2Deferral> deferral;
        std::u16string suggested;
        std::filesystem::path chosen;
        std::filesystem::path partial;
        bool replaces = false;
        // Completed, failed or cancelled by the engine.
        bool ended = false;
        // Cancelled by the shell, which has removed the partial file already.
        bool cancelled = false;
    };

    WebView2Downloads(ComPtr<ICoreWebView2_4> web_view, HWND owner, Post post, OnError on_error);
    void subscribe();
    void on_starting(ICoreWebView2DownloadStartingEventArgs* args);
    void ask_next();
    // Answers the event's arguments of `download` with the user's choice, or cancels it.
    void decide(Download& download, const std::optional<std::filesystem::path>& chosen,
                bool replaces);
    void on_state_changed(Download& download);
    void forget(Download& download);
    bool writing(const Download& download) const;
    void cancel(Download& download);

    ComPtr<ICoreWebView2_4> web_view_;
    HWND owner_;
    Post post_;
    OnError on_error_;
    EventToken starting_token_{};
    // Every download the view started that has not ended, in the order they started; a list, so
    // that a handler's reference to its entry stays valid.
    std::list<Download> downloads_;
    // The downloads waiting for the save dialog, the first one's dialog up while `asking_`.
    std::deque<Download*> waiting_;
    bool asking_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace oriel::webview2
