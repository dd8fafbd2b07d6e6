// What the window and web-view modules read and ask of a Win32 window. The program declares
// no DPI awareness, so the system's pixels are the physical pixels the modules answer in.
#include "oriel/core/utf16.h"
#include "oriel/win32/win32_backend.h"
#include "oriel/win32/win32_title_bar.h"
#include "oriel/win32/win32_window.h"

#include <algorithm>
#include <windows.h>

namespace oriel::win32 {

namespace {

PhysicalSize size_of(const RECT& rect) {
    return {static_cast<std::uint32_t>(std::max<LONG>(rect.right - rect.left, 0)),
            static_cast<std::uint32_t>(std::max<LONG>(rect.bottom - rect.top, 0))};
}

PhysicalPosition position_of(const RECT& rect) {
    return {rect.left, rect.top};
}

Monitor describe(HMONITOR handle) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    Monitor monitor;
    if (!GetMonitorInfoW(handle, &info))
        return monitor;
    monitor.name =
        utf16::to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(info.szDevice)));
    monitor.size = size_of(info.rcMonitor);
    monitor.position = position_of(info.rcMonitor);
    monitor.work_size = size_of(info.rcWork);
    monitor.work_position = position_of(info.rcWork);
    monitor.scale_factor = screen_scale();
    return monitor;
}

} // namespace

std::string Win32Window::title() {
    if (!window_)
        return "";
    const int length = GetWindowTextLengthW(window_.get());
    std::u16string text(static_cast<std::size_t>(std::max(length, 0)) + 1, u'\0');
    const int copied = GetWindowTextW(window_.get(), reinterpret_cast<wchar_t*>(text.data()),
                                      static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return utf16::to_utf8(text);
}

RECT Win32Window::client_on_screen() const {
    RECT client{};
    if (!window_)
        return client;
    GetClientRect(window_.get(), &client);
    MapWindowPoints(window_.get(), nullptr, reinterpret_cast<POINT*>(&client), 2);
    return client;
}

int Win32Window::menu_bar_height() const {
    if (!window_ || !GetMenu(window_.get()))
        return 0;
    // The bar, in as many rows as it wraps into, with the line below it, lies between the
    // frame that the window's style gives and the client area.
    const HWND handle = window_.get();
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(handle, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(handle, GWL_EXSTYLE)));
    RECT window{};
    GetWindowRect(handle, &window);
    return std::max<LONG>(client_on_screen().top - (window.top - frame.top), 0);
}

PhysicalSize Win32Window::inner_size() {
    RECT content = client_on_screen();
    content.top -= menu_bar_height();
    return size_of(content);
}

PhysicalPosition Win32Window::inner_position() {
    RECT content = client_on_screen();
    content.top -= menu_bar_height();
    return position_of(content);
}

PhysicalSize Win32Window::outer_size() {
    RECT frame{};
    if (window_)
        GetWindowRect(window_.get(), &frame);
    return size_of(frame);
}

PhysicalPosition Win32Window::outer_position() {
    RECT frame{};
    if (window_)
        GetWindowRect(window_.get(), &frame);
    return position_of(frame);
}

double Win32Window::scale_factor() {
    // The monitor's scale that the window is on now.
    using DpiForWindow = UINT(WINAPI*)(HWND);
    static const auto dpi_for_window = reinterpret_cast<DpiForWindow>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (dpi_for_window && window_)
        if (const UINT dpi = dpi_for_window(window_.get()))
            return dpi / 96.0;
    return screen_scale();
}

WindowState Win32Window::state() {
    if (!window_)
        return {false, false, false, false, false, false, false, false, false, false, false, false};
    const HWND handle = window_.get();
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(handle, GWL_STYLE));
    const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(handle, GWL_EXSTYLE));
    WindowState state;
    state.fullscreen = fullscreen_;
    state.maximized = IsZoomed(handle);
    state.minimized = IsIconic(handle);
    state.focused = GetForegroundWindow() == handle;
    state.decorated = (style & WS_CAPTION) == WS_CAPTION;
    state.resizable = style & WS_THICKFRAME;
    state.maximizable = style & WS_MAXIMIZEBOX;
    state.minimizable = style & WS_MINIMIZEBOX;
    // The close item of the system menu, where the window has one, says it.
    if (HMENU system = (style & WS_SYSMENU) ? GetSystemMenu(handle, FALSE) : nullptr) {
        const UINT close = GetMenuState(system, SC_CLOSE, MF_BYCOMMAND);
        state.closable = close != UINT(-1) ? !(close & (MF_GRAYED | MF_DISABLED)) : closable_;
    } else {
        state.closable = closable_;
    }
    state.visible = IsWindowVisible(handle);
    state.enabled = IsWindowEnabled(handle);
    state.always_on_top = ex_style & WS_EX_TOPMOST;
    return state;
}

namespace {

// The apps' colour preference of the user's personalisation settings; light where it is not
// set, as before the setting existed.
Theme apps_theme() {
    DWORD light = 1;
    DWORD size = sizeof light;
    const LSTATUS read = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    return read == ERROR_SUCCESS && light == 0 ? Theme::dark : Theme::light;
}

} // namespace

Theme Win32Window::theme() {
    return window_theme(theme_setting_, apps_theme());
}

std::optional<Monitor> Win32Window::current_monitor() {
    if (!window_)
        return std::nullopt;
    const HMONITOR monitor = MonitorFromWindow(window_.get(), MONITOR_DEFAULTTONULL);
    if (!monitor)
        return std::nullopt;
    return describe(monitor);
}

std::optional<Monitor> Win32Window::primary_monitor() {
    // The primary monitor is the one whose top-left corner is the origin of the screen.
    const HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (!monitor)
        return std::nullopt;
    return describe(monitor);
}

std::vector<Monitor> Win32Window::available_monitors() {
    std::vector<Monitor> monitors;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
            reinterpret_cast<std::vector<Monitor>*>(data)->push_back(describe(monitor));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

PhysicalPosition Win32Window::cursor_position() {
    POINT point{};
    if (!GetCursorPos(&point))
        return {};
    return {point.x, point.y};
}

void Win32Window::set_maximized(bool maximized) {
    if (window_)
        ShowWindow(window_.get(), maximized ? SW_MAXIMIZE : SW_RESTORE);
}

void Win32Window::close_kept() {
    close_.shell_kept();
}

void Win32Window::close() {
    // From the event loop, not from here: the caller may be in the middle of handling a call,
    // and the window's going reaches the shell's modules as an event of its own. It goes the
    // way every close goes, so the page's unload handlers still run.
    backend_.post_to_main([this] { close_.shell_proceeds(); });
}

PhysicalPosition Win32Window::webview_position() {
    return {0, menu_bar_height()};
}

PhysicalSize Win32Window::webview_size() {
    return size_of(client_on_screen());
}

bool Win32Window::devtools_allowed() {
    return view_ && view_->devtools_allowed();
}

void Win32Window::toggle_devtools() {
    if (view_ && view_->devtools_allowed())
        view_->toggle_devtools();
}

} // namespace oriel::win32
