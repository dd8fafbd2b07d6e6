#pragma once

#include "oriel/win32/web_engine.h"
#include "oriel/win32/webview2/com_ptr.h"
#include "oriel/win32/webview2/webview2_interfaces.h"

#include <exception>
#include <functional>
#include <memory>

namespace oriel::webview2 {

// The page's part in a close of its window, with an engine that has no call to try a close:
// the page is asked by navigating it to a blank page. Its beforeunload question comes to the
// shell as a script dialog (the engine's own script dialogs are off, so the page's alert and
// confirm come here too, and are asked in the shell's message boxes); the start of that
// navigation says the page agreed, its end that the page has left.
class WebView2Close {
  public:
    using Post = std::function<void(std::function<void()>)>;
    using OnError = std::function<void(std::exception_ptr)>;

    // Subscribes to `web_view`'s events, before its first navigation.
    WebView2Close(ComPtr<ICoreWebView2> web_view, HWND window, win32::PageCloseEvents& events,
                  Post post_to_main, OnError on_error);
    ~WebView2Close();
    WebView2Close(const WebView2Close&) = delete;
    WebView2Close& operator=(const WebView2Close&) = delete;

    void ask_page();
    void leave_page();
    // A leaving window's page is not brought back when its process ends.
    bool leaving() const { return events_.leaving(); }

  private:
    HRESULT on_script_dialog(ICoreWebView2ScriptDialogOpeningEventArgs* args);
    void answer(ScriptDialogKind kind, const std::u16string& message,
                const ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs>& args);
    void send_away();
    // Runs `report` from the loop, while this object lives.
    void later(void (win32::PageCloseEvents::*report)());

    ComPtr<ICoreWebView2> web_view_;
    HWND window_;
    win32::PageCloseEvents& events_;
    Post post_to_main_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The blank page has been asked for: the page is being asked, or is leaving.
    bool sent_away_ = false;
    EventToken dialogs_{};
    EventToken starting_{};
    EventToken completed_{};
    EventToken failed_{};
};

} // namespace oriel::webview2
