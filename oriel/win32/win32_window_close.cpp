// A shell window's close, as its CloseSequence orders it, carried out with the window's own
// calls and its engine view; and the page's answers, as the engine reports them.
#include "oriel/win32/win32_backend.h"
#include "oriel/win32/win32_window.h"

#include <cwchar>
#include <utility>
#include <windows.h>

namespace oriel::win32 {

bool Win32Window::ask_shell() {
    return report({WindowEvent::Kind::close_requested});
}

void Win32Window::ask_page() {
    if (view_)
        view_->ask_page();
    else
        close_.page_agreed();
}

std::vector<std::string> Win32Window::running_downloads() {
    return view_ ? view_->running_downloads() : std::vector<std::string>();
}

void Win32Window::ask_about_downloads(const std::vector<std::string>& names) {
    download_question_.ask(
        window_.get(), names,
        [this](std::function<void()> task) { backend_.post_to_main(std::move(task)); },
        [this](DownloadsAnswer answer) {
            backend_.guarded([&] { close_.downloads_answered(answer); });
        });
}

void Win32Window::bring_question_forward() {
    download_question_.bring_forward();
}

void Win32Window::dismiss_question() {
    download_question_.dismiss();
}

void Win32Window::cancel_downloads() {
    if (view_)
        view_->cancel_downloads();
}

void Win32Window::leave_page() {
    if (!window_)
        return;
    // A start from now on waits for this instance to end instead of being handed over to a
    // window that is going.
    going();
    const HWND handle = window_.get();
    // The window goes from the screen at once; the page leaves behind it.
    ShowWindow(handle, SW_HIDE);
    // A dialog over the window runs a loop of its own until it is answered (a message box of
    // the page's): answered Cancel, it lets the call that opened it return.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND other, LPARAM owner) -> BOOL {
            wchar_t name[16];
            if (GetWindow(other, GW_OWNER) == reinterpret_cast<HWND>(owner) &&
                GetClassNameW(other, name, static_cast<int>(std::size(name))) &&
                std::wcscmp(name, L"#32770") == 0)
                PostMessageW(other, WM_COMMAND, IDCANCEL, 0);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(handle));
    if (view_)
        view_->leave_page();
    else
        close_.page_left();
}

void Win32Window::end_page_process() {
    if (view_)
        view_->end_page_process();
}

void Win32Window::destroy() {
    if (window_)
        DestroyWindow(window_.get());
}

void Win32Window::going() {
    if (!std::exchange(going_, true))
        backend_.window_going();
}

bool Win32Window::leaving() const {
    return close_.leaving();
}

void Win32Window::page_agreed() {
    close_.page_agreed();
}

void Win32Window::page_left() {
    close_.page_left();
}

void Win32Window::page_process_ended() {
    close_.page_process_ended();
}

bool Win32Window::close_shortcut(const MSG& message) {
    if (message.message != WM_KEYDOWN || message.wParam != 'W' || GetKeyState(VK_CONTROL) >= 0 ||
        GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_MENU) < 0)
        return false;
    backend_.guarded([&] { close_.request(CloseKind::asked); });
    return true;
}

void Win32Window::end_session(HWND handle) {
    backend_.guarded([&] { close_.request(CloseKind::forced); });
    // The system may end the program as soon as this message is answered, so the page leaves
    // first, within the close's deadline. The window may be gone, and this object with it,
    // once a message has been dispatched: only the handle is used from here on.
    MSG message;
    while (IsWindow(handle)) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == -1)
            break;
        if (got == 0) {
            // The loop that runs the program ends too.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (translate_accelerator(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace oriel::win32
