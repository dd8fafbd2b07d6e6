// The menus of one shell window: its menu bar with its keyboard shortcuts, its context menus,
// and what predefined items do in it.
#include "oriel/core/utf16.h"
#include "oriel/win32/win32_backend.h"
#include "oriel/win32/win32_window.h"

#include <algorithm>
#include <vector>
#include <windows.h>

namespace oriel::win32 {

namespace {

std::u16string wide(std::string_view text) {
    return utf16::from_utf8(text);
}

} // namespace

void close_every_shell_window() {
    // The main thread owns every shell window.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND handle, LPARAM) -> BOOL {
            if (is_shell_window(handle))
                PostMessageW(handle, WM_CLOSE, 0, 0);
            return TRUE;
        },
        0);
}

void present_shell_windows() {
    std::vector<HWND> shown;
    // Top-level windows come in their order on the screen, the top one first.
    EnumWindows(
        [](HWND handle, LPARAM list) -> BOOL {
            DWORD process = 0;
            GetWindowThreadProcessId(handle, &process);
            if (process == GetCurrentProcessId() && is_shell_window(handle) &&
                IsWindowVisible(handle))
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(handle);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&shown));
    for (HWND handle : shown) {
        if (IsIconic(handle))
            ShowWindow(handle, SW_RESTORE);
    }
    if (!shown.empty())
        SetForegroundWindow(shown.front());
}

bool Win32Window::translate_accelerator(MSG& message) {
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN)
        return false;
    const HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    if (!root || !is_shell_window(root))
        return false;
    auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(root, GWLP_USERDATA));
    return window && window->translate_shortcut(message);
}

bool Win32Window::translate_shortcut(MSG& message) {
    if (!window_)
        return false;
    if (accelerators_ && TranslateAcceleratorW(window_.get(), accelerators_.get(), &message))
        return true;
    return close_shortcut(message);
}

std::function<void()> Win32Window::shortcut_command(const MSG& message) {
    if (!window_ || (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN))
        return {};
    if (accelerators_) {
        // The table's entries match as the system's own translation matches them: the key and
        // exactly the modifiers held down.
        const int count = CopyAcceleratorTableW(accelerators_.get(), nullptr, 0);
        std::vector<ACCEL> keys(static_cast<std::size_t>(std::max(count, 0)));
        if (count > 0)
            CopyAcceleratorTableW(accelerators_.get(), keys.data(), count);
        BYTE held = 0;
        if (GetKeyState(VK_CONTROL) < 0)
            held |= FCONTROL;
        if (GetKeyState(VK_SHIFT) < 0)
            held |= FSHIFT;
        if (GetKeyState(VK_MENU) < 0)
            held |= FALT;
        for (const ACCEL& key : keys)
            if ((key.fVirt & FVIRTKEY) && key.key == message.wParam &&
                (key.fVirt & (FCONTROL | FSHIFT | FALT)) == held)
                return
                    [this, command = key.cmd] { backend_.guarded([&] { on_command(command); }); };
    }
    if (message.message == WM_KEYDOWN && message.wParam == 'W' && GetKeyState(VK_CONTROL) < 0 &&
        GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_MENU) >= 0)
        return [this] { backend_.guarded([&] { close_.request(CloseKind::asked); }); };
    return {};
}

void Win32Window::set_menu_bar(std::optional<MenuView> bar) {
    if (!window_)
        return;
    const HWND handle = window_.get();
    std::optional<Win32Menu> built;
    AcceleratorHandle accelerators;
    if (bar) {
        auto menu = Win32Menu::build(*bar, MenuKind::bar);
        // A bar that cannot be built leaves the one shown; the system is out of resources.
        if (!menu)
            return;
        built = std::move(menu).value();
        const std::vector<ACCEL>& keys = built->accelerators();
        if (!keys.empty())
            accelerators.reset(CreateAcceleratorTableW(const_cast<ACCEL*>(keys.data()),
                                                       static_cast<int>(keys.size())));
    }
    SetMenu(handle, built ? built->handle() : nullptr);
    DrawMenuBar(handle);
    // The old bar goes once the window no longer shows it.
    bar_ = std::move(built);
    accelerators_ = std::move(accelerators);
    layout();
}

void Win32Window::popup_menu(const MenuView& menu, std::optional<PhysicalPosition> at) {
    if (!window_)
        return;
    POINT point{};
    if (at) {
        const double scale = screen_scale();
        point = {static_cast<LONG>(at->x * scale), static_cast<LONG>(at->y * scale)};
        // The web view fills the client area, so its pixels are the client area's.
        ClientToScreen(window_.get(), &point);
    } else {
        GetCursorPos(&point);
    }
    // The menu runs a loop of its own until it closes: after the call that asked for it has
    // been answered, not inside it.
    backend_.post_to_main([this, menu, point] {
        if (!window_)
            return;
        auto choice = show_popup(menu, window_.get(), point);
        if (choice && *choice)
            choose(**choice);
    });
}

void Win32Window::on_command(UINT command) {
    if (!bar_)
        return;
    const MenuChoice* found = bar_->choice(command);
    if (!found)
        return;
    // A copy: what the choice leads to may replace the bar.
    const MenuChoice chosen = *found;
    if (chosen.checkable)
        bar_->set_checked(command, chosen.checked);
    choose(chosen);
}

void Win32Window::choose(const MenuChoice& choice) {
    if (choice.predefined != PredefinedItem::none) {
        run_predefined(choice.predefined, choice.about);
        return;
    }
    WindowEvent event{WindowEvent::Kind::menu_activated};
    event.item_id = choice.id;
    event.checked = choice.checked;
    report(std::move(event));
}

void Win32Window::run_predefined(PredefinedItem item, const AboutInfo& about) {
    if (!window_)
        return;
    const HWND handle = window_.get();
    const auto edit = [&](EditingCommand command) {
        if (view_)
            view_->run_editing_command(command);
    };
    switch (item) {
    case PredefinedItem::none:
    case PredefinedItem::separator:
        return;
    case PredefinedItem::copy:
        return edit(EditingCommand::copy);
    case PredefinedItem::cut:
        return edit(EditingCommand::cut);
    case PredefinedItem::paste:
        return edit(EditingCommand::paste);
    case PredefinedItem::select_all:
        return edit(EditingCommand::select_all);
    case PredefinedItem::undo:
        return edit(EditingCommand::undo);
    case PredefinedItem::redo:
        return edit(EditingCommand::redo);
    case PredefinedItem::minimize:
        ShowWindow(handle, SW_MINIMIZE);
        return;
    case PredefinedItem::maximize:
        return set_maximized(!IsZoomed(handle));
    case PredefinedItem::fullscreen:
        return set_fullscreen(!fullscreen_);
    case PredefinedItem::hide:
        ShowWindow(handle, SW_HIDE);
        return;
    case PredefinedItem::close_window:
        // Through the close request, which the window's listeners may hold.
        PostMessageW(handle, WM_CLOSE, 0, 0);
        return;
    case PredefinedItem::quit:
        return close_every_shell_window();
    case PredefinedItem::about: {
        std::string text = about.name;
        if (!about.version.empty())
            text += " " + about.version;
        if (!about.comments.empty())
            text += "\n\n" + about.comments;
        const std::u16string body = wide(text);
        const std::u16string caption = wide("About " + about.name);
        MessageBoxW(handle, reinterpret_cast<const wchar_t*>(body.c_str()),
                    reinterpret_cast<const wchar_t*>(caption.c_str()), MB_OK | MB_ICONINFORMATION);
        return;
    }
    }
}

void Win32Window::set_fullscreen(bool fullscreen) {
    if (!window_ || fullscreen == fullscreen_)
        return;
    const HWND handle = window_.get();
    if (fullscreen) {
        windowed_style_ = {static_cast<std::uint32_t>(GetWindowLongPtrW(handle, GWL_STYLE)),
                           static_cast<std::uint32_t>(GetWindowLongPtrW(handle, GWL_EXSTYLE))};
        GetWindowRect(handle, &windowed_rect_);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST), &monitor);
        const DWORD style =
            (windowed_style_.style & ~(WS_CAPTION | WS_THICKFRAME | WS_SYSMENU)) | WS_POPUP;
        SetWindowLongPtrW(handle, GWL_STYLE, static_cast<LONG_PTR>(style));
        const RECT& area = monitor.rcMonitor;
        SetWindowPos(handle, nullptr, area.left, area.top, area.right - area.left,
                     area.bottom - area.top, SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    } else {
        SetWindowLongPtrW(handle, GWL_STYLE, static_cast<LONG_PTR>(windowed_style_.style));
        const RECT& area = windowed_rect_;
        SetWindowPos(handle, nullptr, area.left, area.top, area.right - area.left,
                     area.bottom - area.top, SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    }
    fullscreen_ = fullscreen;
}

} // namespace oriel::win32
