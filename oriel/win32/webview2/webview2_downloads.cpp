#include "oriel/win32/webview2/webview2_downloads.h"

#include "oriel/core/downloads.h"
#include "oriel/core/utf16.h"
#include "oriel/win32/webview2/com_handler.h"
#include "oriel/win32/win32_save_dialog.h"

#include <algorithm>
#include <cstdio>
#include <windows.h>

namespace oriel::webview2 {
namespace {

std::u16string take_wide(LPWSTR text) {
    if (!text)
        return {};
    std::u16string out(reinterpret_cast<const char16_t*>(text));
    CoTaskMemFree(text);
    return out;
}

std::string utf8_name(const std::filesystem::path& path) {
    return utf16::to_utf8(path.filename().u16string());
}

bool names_a_file(const std::filesystem::path& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A partial file's name beside `chosen` that names no file yet: the engine is to be given a
// path where nothing is, since it overwrites what it finds there.
std::filesystem::path partial_path(const std::filesystem::path& chosen) {
    static unsigned counter = 0;
    const unsigned long long seed = GetTickCount64() ^ (GetCurrentProcessId() << 16);
    for (;;) {
        char unique[16];
        std::snprintf(unique, sizeof unique, "%06llx", (seed + 7919ULL * ++counter) & 0xFFFFFFULL);
        const std::filesystem::path partial =
            chosen.parent_path() / std::filesystem::path(utf16::from_utf8(
                                       partial_download_name(utf8_name(chosen), unique)));
        if (!names_a_file(partial))
            return partial;
    }
}

} // namespace

std::unique_ptr<WebView2Downloads> WebView2Downloads::attach(const ComPtr<ICoreWebView2>& web_view,
                                                             HWND owner, Post post,
                                                             OnError on_error) {
    auto fourth = web_view.query<ICoreWebView2_4>();
    if (!fourth)
        return nullptr;
    std::unique_ptr<WebView2Downloads> downloads(
        new WebView2Downloads(std::move(fourth), owner, std::move(post), std::move(on_error)));
    downloads->subscribe();
    return downloads;
}

WebView2Downloads::WebView2Downloads(ComPtr<ICoreWebView2_4> web_view, HWND owner, Post post,
                                     OnError on_error)
    : web_view_(std::move(web_view)), owner_(owner), post_(std::move(post)),
      on_error_(std::move(on_error)) {}

WebView2Downloads::~WebView2Downloads() {
    *alive_ = false;
    web_view_->remove_DownloadStarting(starting_token_);
    for (Download& download : downloads_) {
        if (writing(download))
            cancel(download);
        // A download whose dialog never came, or is up still: the engine is told it will not be
        // saved.
        if (download.args) {
            download.args->put_Cancel(TRUE);
            download.deferral->Complete();
        }
        download.operation->remove_StateChanged(download.state_token);
    }
}

void WebView2Downloads::subscribe() {
    web_view_->add_DownloadStarting(
        make_handler<ICoreWebView2DownloadStartingEventHandler>(
            [this, alive = std::weak_ptr<bool>(alive_)](
                ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
                if (const auto flag = alive.lock(); flag && *flag)
                    on_starting(args);
                return HRESULT(S_OK);
            },
            on_error_)
            .get(),
        &starting_token_);
}

void WebView2Downloads::on_starting(ICoreWebView2DownloadStartingEventArgs* args) {
    // The shell shows what there is to show of its downloads.
    args->put_Handled(TRUE);
    Download& download = downloads_.emplace_back();
    if (FAILED(args->get_DownloadOperation(download.operation.put())) || !download.operation ||
        FAILED(args->GetDeferral(download.deferral.put())) || !download.deferral) {
        args->put_Cancel(TRUE);
        downloads_.pop_back();
        return;
    }
    download.args = ComPtr<ICoreWebView2DownloadStartingEventArgs>::share(args);
    // The engine's own path ends in the name that the server or the page suggested.
    LPWSTR path = nullptr;
    if (SUCCEEDED(args->get_ResultFilePath(&path)))
        download.suggested = std::filesystem::path(take_wide(path)).filename().u16string();
    // The download goes on while the user chooses, and may end meanwhile.
    download.operation->add_StateChanged(
        make_handler<ICoreWebView2StateChangedEventHandler>(
            [this, alive = std::weak_ptr<bool>(alive_),
             entry = &download](ICoreWebView2DownloadOperation*, IUnknown*) {
                if (const auto flag = alive.lock(); flag && *flag)
                    on_state_changed(*entry);
                return HRESULT(S_OK);
            },
            on_error_)
            .get(),
        &download.state_token);
    waiting_.push_back(&download);
    // The dialog runs a loop of its own, so it is never opened from inside the engine's call.
    if (!asking_)
        post_([this, alive = std::weak_ptr<bool>(alive_)] {
            if (const auto flag = alive.lock(); flag && *flag)
                ask_next();
        });
}

void WebView2Downloads::ask_next() {
    if (asking_)
        return;
    while (!waiting_.empty()) {
        Download& download = *waiting_.front();
        if (download.ended) {
            // It failed before its dialog came: there is nothing to save.
            waiting_.pop_front();
            decide(download, std::nullopt, false);
            continue;
        }
        asking_ = true;
        const std::u16string name =
            utf16::from_utf8(sanitize_download_name(utf16::to_utf8(download.suggested)));
        const std::weak_ptr<bool> alive = alive_;
        const std::optional<win32::SaveChoice> choice =
            win32::ask_where_to_save(owner_, win32::save_dialog_folder(), name);
        // The view may have gone while the dialog was up; its destructor has answered the
        // engine for this download.
        if (const auto flag = alive.lock(); !flag || !*flag)
            return;
        asking_ = false;
        waiting_.pop_front();
        if (choice)
            decide(download, choice->path, choice->replaces);
        else
            decide(download, std::nullopt, false);
    }
}

void WebView2Downloads::decide(Download& download,
                               const std::optional<std::filesystem::path>& chosen, bool replaces) {
    ICoreWebView2DownloadStartingEventArgs& args = *download.args.get();
    if (chosen && !download.ended) {
        download.chosen = *chosen;
        download.replaces = replaces;
        download.partial = partial_path(*chosen);
        if (FAILED(args.put_ResultFilePath(download.partial.c_str()))) {
            download.partial.clear();
            args.put_Cancel(TRUE);
        }
    } else {
        args.put_Cancel(TRUE);
    }
    // The engine may report the download's end from inside the call; with its arguments still
    // held, the entry stays until this is over.
    download.deferral->Complete();
    download.args.reset();
    download.deferral.reset();
    if (download.ended)
        forget(download);
}

void WebView2Downloads::on_state_changed(Download& download) {
    DownloadState state = DownloadState::in_progress;
    if (FAILED(download.operation->get_State(&state)) || state == DownloadState::in_progress)
        return;
    download.ended = true;
    if (!download.partial.empty()) {
        if (state == DownloadState::completed && !download.cancelled) {
            // The user was asked before replacing a file of the chosen name; a file that has
            // come there since is kept, and the complete download with it under its partial
            // name.
            const DWORD flags = download.replaces ? MOVEFILE_REPLACE_EXISTING : 0;
            (void)MoveFileExW(download.partial.c_str(), download.chosen.c_str(), flags);
        } else {
            (void)DeleteFileW(download.partial.c_str());
        }
    }
    // One whose dialog is up or to come is forgotten once that is over.
    if (!download.args)
        forget(download);
}

void WebView2Downloads::forget(Download& download) {
    download.operation->remove_StateChanged(download.state_token);
    downloads_.remove_if([&](const Download& known) { return &known == &download; });
}

bool WebView2Downloads::writing(const Download& download) const {
    return !download.partial.empty() && !download.ended && !download.cancelled;
}

void WebView2Downloads::cancel(Download& download) {
    download.cancelled = true;
    // An engine that reports the end from inside the call has the entry forgotten by then.
    const std::filesystem::path partial = download.partial;
    const ComPtr<ICoreWebView2DownloadOperation> operation = download.operation;
    operation->Cancel();
    // The program may be about to end, so the partial file goes now; should the engine still
    // hold it open, it goes when the engine reports the download's end.
    (void)DeleteFileW(partial.c_str());
}

std::vector<std::string> WebView2Downloads::running() const {
    std::vector<std::string> names;
    for (const Download& download : downloads_)
        if (writing(download))
            names.push_back(utf8_name(download.chosen));
    return names;
}

void WebView2Downloads::cancel_all() {
    std::vector<Download*> running;
    for (Download& download : downloads_)
        if (writing(download))
            running.push_back(&download);
    for (Download* download : running)
        cancel(*download);
}

} // namespace oriel::webview2
