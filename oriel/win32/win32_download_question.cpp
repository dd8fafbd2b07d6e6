#include "oriel/win32/win32_download_question.h"

#include "oriel/core/downloads.h"
#include "oriel/core/utf16.h"

#include <commctrl.h>
#include <utility>

namespace oriel::win32 {
namespace {

constexpr int cancel_and_close_button = 100;
constexpr int keep_button = 101;

std::wstring wide(const std::string& text) {
    const std::u16string converted = utf16::from_utf8(text);
    return std::wstring(converted.begin(), converted.end());
}

} // namespace

// What one question shares with the task that shows it, which may outlive the window.
struct DownloadQuestion::Shown {
    HWND dialog = nullptr;
    // Dismissed, or its window gone: its answer settles nothing any more.
    bool dismissed = false;
};

DownloadQuestion::~DownloadQuestion() {
    dismiss();
}

void DownloadQuestion::ask(HWND owner, const std::vector<std::string>& names,
                           const std::function<void(std::function<void()>)>& post,
                           std::function<void(DownloadsAnswer)> answered) {
    dismiss();
    auto shown = std::make_shared<Shown>();
    shown_ = shown;
    post([owner, question = download_close_question(names), shown, answered = std::move(answered)] {
        if (shown->dismissed || !IsWindow(owner))
            return;
        const std::wstring title = wide(question.title);
        const std::wstring message = wide(question.message);
        const std::wstring detail = wide(question.detail);
        const std::wstring cancel = L"&" + wide(question.cancel_and_close);
        const std::wstring keep = L"&" + wide(question.keep);
        const TASKDIALOG_BUTTON buttons[] = {{cancel_and_close_button, cancel.c_str()},
                                             {keep_button, keep.c_str()}};
        TASKDIALOGCONFIG config{};
        config.cbSize = sizeof config;
        config.hwndParent = owner;
        config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
        config.pszWindowTitle = title.c_str();
        config.pszMainIcon = TD_WARNING_ICON;
        config.pszMainInstruction = message.c_str();
        config.pszContent = detail.c_str();
        config.cButtons = static_cast<UINT>(std::size(buttons));
        config.pButtons = buttons;
        config.nDefaultButton = keep_button;
        config.pfCallback = [](HWND dialog, UINT notification, WPARAM, LPARAM,
                               LONG_PTR data) -> HRESULT {
            auto* state = reinterpret_cast<Shown*>(data);
            if (notification == TDN_CREATED) {
                state->dialog = dialog;
                // Dismissed while it was being made.
                if (state->dismissed)
                    PostMessageW(dialog, WM_CLOSE, 0, 0);
            } else if (notification == TDN_DESTROYED) {
                state->dialog = nullptr;
            }
            return S_OK;
        };
        config.lpCallbackData = reinterpret_cast<LONG_PTR>(shown.get());
        int pressed = IDCANCEL;
        const HRESULT result = TaskDialogIndirect(&config, &pressed, nullptr, nullptr);
        if (shown->dismissed)
            return;
        shown->dismissed = true;
        // A question that cannot be shown keeps the window, as the safe answer.
        answered(SUCCEEDED(result) && pressed == cancel_and_close_button
                     ? DownloadsAnswer::cancel_downloads
                     : DownloadsAnswer::keep_window);
    });
}

void DownloadQuestion::bring_forward() {
    if (shown_ && shown_->dialog) {
        SetForegroundWindow(shown_->dialog);
        FlashWindow(shown_->dialog, TRUE);
    }
}

void DownloadQuestion::dismiss() {
    const std::shared_ptr<Shown> shown = std::exchange(shown_, nullptr);
    if (!shown || shown->dismissed)
        return;
    shown->dismissed = true;
    if (shown->dialog)
        PostMessageW(shown->dialog, WM_CLOSE, 0, 0);
}

} // namespace oriel::win32
