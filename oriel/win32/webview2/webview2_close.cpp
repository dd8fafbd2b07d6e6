#include "oriel/win32/webview2/webview2_close.h"

#include "oriel/win32/webview2/com_handler.h"

#include <string>
#include <windows.h>

namespace oriel::webview2 {

namespace {

constexpr const wchar_t* blank = L"about:blank";

std::u16string take(LPWSTR text) {
    std::u16string out = text ? reinterpret_cast<const char16_t*>(text) : u"";
    CoTaskMemFree(text);
    return out;
}

} // namespace

WebView2Close::WebView2Close(ComPtr<ICoreWebView2> web_view, HWND window,
                             win32::PageCloseEvents& events, Post post_to_main, OnError on_error)
    : web_view_(std::move(web_view)), window_(window), events_(events),
      post_to_main_(std::move(post_to_main)) {
    // Read when a document loads, so before the first one.
    ComPtr<ICoreWebView2Settings> settings;
    if (SUCCEEDED(web_view_->get_Settings(settings.put())) && settings)
        settings->put_AreDefaultScriptDialogsEnabled(FALSE);
    const auto alive = std::weak_ptr<bool>(alive_);
    web_view_->add_ScriptDialogOpening(
        make_handler<ICoreWebView2ScriptDialogOpeningEventHandler>(
            [this, alive](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) {
                return alive.lock() ? on_script_dialog(args) : S_OK;
            },
            on_error)
            .get(),
        &dialogs_);
    // The engine runs the page's beforeunload before the navigation starts: a navigation to
    // the blank page that starts has been let through.
    web_view_->add_NavigationStarting(
        make_handler<ICoreWebView2NavigationStartingEventHandler>(
            [this, alive](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                LPWSTR uri = nullptr;
                if (alive.lock() && sent_away_ && SUCCEEDED(args->get_Uri(&uri)) &&
                    take(uri) == reinterpret_cast<const char16_t*>(blank))
                    later(&win32::PageCloseEvents::page_agreed);
                return S_OK;
            },
            on_error)
            .get(),
        &starting_);
    web_view_->add_NavigationCompleted(
        make_handler<ICoreWebView2NavigationCompletedEventHandler>(
            [this, alive](ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs*) {
                LPWSTR source = nullptr;
                if (alive.lock() && sent_away_ && SUCCEEDED(sender->get_Source(&source)) &&
                    take(source) == reinterpret_cast<const char16_t*>(blank))
                    later(&win32::PageCloseEvents::page_left);
                return S_OK;
            },
            on_error)
            .get(),
        &completed_);
    web_view_->add_ProcessFailed(
        make_handler<ICoreWebView2ProcessFailedEventHandler>(
            [this, alive](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                ProcessFailedKind kind = ProcessFailedKind::render_process_unresponsive;
                args->get_ProcessFailedKind(&kind);
                if (alive.lock() && (kind == ProcessFailedKind::browser_process_exited ||
                                     kind == ProcessFailedKind::render_process_exited))
                    later(&win32::PageCloseEvents::page_process_ended);
                return S_OK;
            },
            on_error)
            .get(),
        &failed_);
}

WebView2Close::~WebView2Close() {
    *alive_ = false;
    web_view_->remove_ScriptDialogOpening(dialogs_);
    web_view_->remove_NavigationStarting(starting_);
    web_view_->remove_NavigationCompleted(completed_);
    web_view_->remove_ProcessFailed(failed_);
}

void WebView2Close::ask_page() {
    send_away();
}

void WebView2Close::leave_page() {
    // Where asking the page has sent it away already, its leaving is under way.
    if (!sent_away_)
        send_away();
}

void WebView2Close::send_away() {
    sent_away_ = true;
    web_view_->Navigate(blank);
}

void WebView2Close::later(void (win32::PageCloseEvents::*report)()) {
    post_to_main_([this, alive = std::weak_ptr<bool>(alive_), report] {
        if (const auto flag = alive.lock(); flag && *flag)
            (events_.*report)();
    });
}

HRESULT WebView2Close::on_script_dialog(ICoreWebView2ScriptDialogOpeningEventArgs* args) {
    ScriptDialogKind kind = ScriptDialogKind::alert;
    if (FAILED(args->get_Kind(&kind)))
        return S_OK;
    // Once the window is going, the page is not asked again whether to leave.
    if (kind == ScriptDialogKind::beforeunload && events_.leaving())
        return args->Accept();
    // The user answers from the loop, not inside the engine's call; the page waits for the
    // deferral meanwhile, and the arguments stay valid until it is completed.
    ComPtr<ICoreWebView2Deferral> deferral;
    if (FAILED(args->GetDeferral(deferral.put())) || !deferral)
        return S_OK;
    LPWSTR text = nullptr;
    args->get_Message(&text);
    post_to_main_([this, alive = std::weak_ptr<bool>(alive_), kind, message = take(text),
                   held = ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs>::share(args),
                   deferral] {
        if (const auto flag = alive.lock(); flag && *flag)
            answer(kind, message, held);
        deferral->Complete();
    });
    return S_OK;
}

void WebView2Close::answer(ScriptDialogKind kind, const std::u16string& message,
                           const ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs>& args) {
    wchar_t title[256] = L"";
    GetWindowTextW(window_, title, static_cast<int>(std::size(title)));
    const auto* text = reinterpret_cast<const wchar_t*>(message.c_str());
    switch (kind) {
    case ScriptDialogKind::beforeunload: {
        const int choice = MessageBoxW(window_,
                                       L"This page asks you to confirm that you want to leave. "
                                       L"Changes you made may not be saved.",
                                       L"Leave this page?", MB_OKCANCEL | MB_ICONWARNING);
        // A window that began to leave while the question was up goes whatever the answer.
        if (choice == IDOK || events_.leaving())
            args->Accept();
        else
            sent_away_ = false;
        return;
    }
    case ScriptDialogKind::confirm:
        if (MessageBoxW(window_, text, title, MB_OKCANCEL | MB_ICONQUESTION) == IDOK)
            args->Accept();
        return;
    case ScriptDialogKind::alert:
        MessageBoxW(window_, text, title, MB_OK);
        return;
    case ScriptDialogKind::prompt:
        // The system has no box to type an answer in: the prompt is answered as cancelled.
        return;
    }
}

} // namespace oriel::webview2
