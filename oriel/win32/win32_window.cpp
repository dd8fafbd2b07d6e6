#include "oriel/win32/win32_window.h"

#include "oriel/core/fatal.h"
#include "oriel/core/utf16.h"
#include "oriel/win32/win32_backend.h"
#include "oriel/win32/win32_icon.h"
#include "oriel/win32/win32_title_bar.h"
#include "oriel/windows/windows_error.h"

#include <cwchar>
#include <string_view>
#include <windows.h>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide strings must be UTF-16");
static_assert(oriel::win32::style::popup == WS_POPUP);
static_assert(oriel::win32::style::clip_children == WS_CLIPCHILDREN);
static_assert(oriel::win32::style::caption == WS_CAPTION);
static_assert(oriel::win32::style::system_menu == WS_SYSMENU);
static_assert(oriel::win32::style::thick_frame == WS_THICKFRAME);
static_assert(oriel::win32::style::minimize_box == WS_MINIMIZEBOX);
static_assert(oriel::win32::style::maximize_box == WS_MAXIMIZEBOX);
static_assert(oriel::win32::ex_style::topmost == WS_EX_TOPMOST);
static_assert(oriel::win32::ex_style::tool_window == WS_EX_TOOLWINDOW);
static_assert(oriel::win32::ex_style::app_window == WS_EX_APPWINDOW);
static_assert(oriel::win32::ex_style::no_activate == WS_EX_NOACTIVATE);

namespace oriel::win32 {

namespace {

// The program's icon group in its resources.
constexpr WORD application_icon = 32512;
// Exclusion from screen capture (Windows 10 version 2004); older systems black the window
// out instead.
constexpr DWORD exclude_from_capture = 0x00000011;

std::u16string wide(std::string_view text) {
    return utf16::from_utf8(text);
}

const wchar_t* as_wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

LRESULT CALLBACK window_procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(handle, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
    if (!window)
        return DefWindowProcW(handle, message, wparam, lparam);
    return window->on_message(handle, message, wparam, lparam);
}

Rect frame_of(const WindowStyle& window_style) {
    RECT rect{0, 0, 0, 0};
    AdjustWindowRectEx(&rect, window_style.style, FALSE, window_style.ex_style);
    return {rect.left, rect.top, rect.right, rect.bottom};
}

Rect work_area_near(POINT point) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromPoint(point, MONITOR_DEFAULTTOPRIMARY), &info);
    return {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
}

} // namespace

bool is_shell_window(HWND handle) {
    wchar_t name[32];
    return GetClassNameW(handle, name, static_cast<int>(std::size(name))) &&
           std::wcscmp(name, window_class_name) == 0;
}

// The scale of the primary screen, for a window that does not exist yet (the program asks to
// be aware of every monitor's scale, so this is the system's and not 1).
double screen_scale() {
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

Expected<void> register_window_class(HINSTANCE instance) {
    WNDCLASSEXW window{};
    window.cbSize = sizeof window;
    window.style = CS_HREDRAW | CS_VREDRAW;
    window.lpfnWndProc = window_procedure;
    window.hInstance = instance;
    window.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // The loading page's grey, which the web view paints over, so that no white shows while it
    // is made; the brush lives as long as the program.
    static const HBRUSH loading_page_grey = CreateSolidBrush(RGB(0x80, 0x80, 0x80));
    window.hbrBackground = loading_page_grey;
    window.lpszClassName = window_class_name;
    // Shared icons belong to the system, which frees them with the program image.
    window.hIcon = static_cast<HICON>(LoadImageW(
        instance, MAKEINTRESOURCEW(application_icon), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
        GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR | LR_SHARED));
    window.hIconSm = static_cast<HICON>(LoadImageW(
        instance, MAKEINTRESOURCEW(application_icon), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
        GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR | LR_SHARED));
    if (!RegisterClassExW(&window) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return fail("cannot register the window class: " + system_error_text(GetLastError()));
    return {};
}

Win32Window::Win32Window(Win32Backend& backend, const WindowSpec& window_spec,
                         WindowServices services)
    : backend_(backend), label_(window_spec.label), services_(std::move(services)), clock_(backend),
      // The engine asks the page only by navigating away from it (it has no try-close call).
      close_(*this, clock_, {}, PageQuestion::by_leaving) {}

Expected<std::unique_ptr<Win32Window>> Win32Window::create(Win32Backend& backend, WebEngine& engine,
                                                           const WindowSpec& window_spec,
                                                           WindowServices services) {
    if (window_spec.parent)
        return fail("window `" + window_spec.label +
                    "` names a parent window, which is not supported");
    std::unique_ptr<Win32Window> window(new Win32Window(backend, window_spec, std::move(services)));
    if (auto built = window->build(engine, window_spec); !built)
        return fail(built.error().message);
    return window;
}

Win32Window::~Win32Window() {
    view_.reset();
    if (window_) {
        SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
        // The bar goes with its owner, before the window, which would destroy it again.
        SetMenu(window_.get(), nullptr);
    }
}

std::vector<WebView*> Win32Window::webviews() {
    if (!view_)
        return {};
    return {this};
}

Expected<void> Win32Window::build(WebEngine& engine, const WindowSpec& window_spec) {
    const WindowStyle window_style = win32::window_style(window_spec);
    const Rect frame = frame_of(window_style);
    const double scale = screen_scale();
    limits_ = track_limits(window_spec, frame, scale);
    const Rect work_area = work_area_near({0, 0});
    const Placement where = placement(window_spec, frame, work_area, scale);
    closable_ = window_spec.closable;
    fullscreen_ = window_spec.fullscreen;
    theme_setting_ = window_spec.theme;
    // A window that opens in full screen leaves it for the frame and size it would have had,
    // centred where the system would not place it.
    WindowSpec windowed = window_spec;
    windowed.fullscreen = false;
    if (!windowed.x || !windowed.y)
        windowed.center = true;
    windowed_style_ = win32::window_style(windowed);
    const Placement windowed_place =
        placement(windowed, frame_of(windowed_style_), work_area, scale);
    windowed_rect_ = {windowed_place.x, windowed_place.y, windowed_place.x + windowed_place.width,
                      windowed_place.y + windowed_place.height};

    const std::u16string title = wide(window_spec.title);
    const HWND handle =
        CreateWindowExW(window_style.ex_style, window_class_name, as_wide(title),
                        window_style.style, where.system_position ? CW_USEDEFAULT : where.x,
                        where.system_position ? CW_USEDEFAULT : where.y, where.width, where.height,
                        nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!handle)
        return fail("cannot create window `" + label_ + "`: " + system_error_text(GetLastError()));
    window_.reset(handle);
    apply_icon();
    if (!window_spec.closable)
        EnableMenuItem(GetSystemMenu(handle, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    if (window_spec.content_protected && !SetWindowDisplayAffinity(handle, exclude_from_capture))
        SetWindowDisplayAffinity(handle, WDA_MONITOR);

    auto view = engine.create_view(
        EngineWindow{handle, window_spec, services_,
                     [backend = &backend_](std::function<void()> task) {
                         backend->post_to_main(std::move(task));
                     },
                     backend_.identifier(),
                     [this](unsigned message, std::uintptr_t wparam, std::intptr_t lparam) {
                         MSG key{};
                         key.hwnd = window_.get();
                         key.message = message;
                         key.wParam = wparam;
                         key.lParam = lparam;
                         return shortcut_command(key);
                     },
                     this, &clock_});
    if (!view)
        return fail(view.error().message);
    view_ = std::move(view).value();
    layout();
    last_theme_ = theme();
    // Before the window is shown, so that its caption never shows in the other theme.
    apply_caption_theme();
    show(window_spec);
    // The size and place it opens with are the settings', not changes.
    (void)geometry_.changed(inner_size(), inner_position());
    return {};
}

void Win32Window::layout() {
    if (!view_ || !window_)
        return;
    RECT client{};
    GetClientRect(window_.get(), &client);
    view_->resize(client.right - client.left, client.bottom - client.top);
}

bool Win32Window::report(WindowEvent event) {
    event.window_label = label_;
    event.webview_label = label_;
    bool prevented = false;
    if (services_.window_event)
        backend_.guarded([&] { prevented = services_.window_event(event); });
    return prevented;
}

void Win32Window::report_later(WindowEvent event) {
    backend_.post_to_main([this, event = std::move(event)] { report(event); });
}

void Win32Window::report_geometry() {
    if (!window_)
        return;
    for (WindowEvent& event :
         geometry_.changed(inner_size(), inner_position(), IsIconic(window_.get()) != FALSE))
        report_later(std::move(event));
}

void Win32Window::apply_icon() {
    // The class carries the program's icon; only an image without one needs the descriptor's.
    if (GetClassLongPtrW(window_.get(), GCLP_HICONSM) != 0)
        return;
    small_icon_ = icon_from_rgba(services_.default_icon.rgba, services_.default_icon.width,
                                 services_.default_icon.height);
    if (small_icon_) {
        SendMessageW(window_.get(), WM_SETICON, ICON_SMALL,
                     reinterpret_cast<LPARAM>(small_icon_.get()));
        SendMessageW(window_.get(), WM_SETICON, ICON_BIG,
                     reinterpret_cast<LPARAM>(small_icon_.get()));
    }
}

void Win32Window::apply_caption_theme() {
    // A system or window manager that refuses (Windows 10 before 1809, Wine) keeps the light
    // caption it has always drawn: the window works the same, so the refusal is not a failure.
    (void)set_dark_caption(window_.get(), last_theme_);
}

void Win32Window::show(const WindowSpec& window_spec) {
    const HWND handle = window_.get();
    if (window_spec.always_on_bottom)
        SetWindowPos(handle, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (!window_spec.visible)
        return;
    int command = SW_SHOWNORMAL;
    if (window_spec.maximized)
        command = SW_SHOWMAXIMIZED;
    else if (!window_spec.focus || !window_spec.focusable)
        command = SW_SHOWNOACTIVATE;
    ShowWindow(handle, command);
    UpdateWindow(handle);
}

Expected<void> Win32Window::evaluate_script(std::string script) {
    if (!backend_.on_main_thread()) {
        backend_.post_to_main([this, script = std::move(script)]() mutable {
            (void)evaluate_script(std::move(script));
        });
        return {};
    }
    if (!view_)
        return fail("the web view is gone");
    return view_->evaluate_script(std::move(script));
}

LRESULT Win32Window::on_message(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        if (limits_.min_width)
            info->ptMinTrackSize.x = limits_.min_width;
        if (limits_.min_height)
            info->ptMinTrackSize.y = limits_.min_height;
        if (limits_.max_width)
            info->ptMaxTrackSize.x = limits_.max_width;
        if (limits_.max_height)
            info->ptMaxTrackSize.y = limits_.max_height;
        return 0;
    }
    case WM_SIZE:
        if (view_)
            backend_.guarded([&] { view_->resize(LOWORD(lparam), HIWORD(lparam)); });
        report_geometry();
        return 0;
    case WM_MOVE:
        if (view_)
            backend_.guarded([&] { view_->moved(); });
        report_geometry();
        return 0;
    case WM_DPICHANGED: {
        // The window reached a monitor of another scale: it takes the size the system suggests
        // there (the same size in logical pixels), and the view follows with its bounds (through
        // WM_SIZE) and its scale.
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(handle, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        if (view_)
            backend_.guarded([&] { view_->scale_changed(HIWORD(wparam) / 96.0); });
        return 0;
    }
    case WM_ACTIVATE:
        report_later({LOWORD(wparam) == WA_INACTIVE ? WindowEvent::Kind::blurred
                                                    : WindowEvent::Kind::focused});
        break;
    case WM_SETTINGCHANGE:
        // The colour preference of apps changed (or may have: the system names no value).
        if (lparam &&
            std::wstring_view(reinterpret_cast<const wchar_t*>(lparam)) == L"ImmersiveColorSet") {
            const Theme now = theme();
            if (now != last_theme_) {
                last_theme_ = now;
                apply_caption_theme();
                WindowEvent event{WindowEvent::Kind::theme_changed};
                event.theme = now;
                report_later(std::move(event));
            }
        }
        break;
    case WM_COMMAND:
        // From the menu bar (0) or its keyboard shortcuts (1); controls would name themselves.
        if (HIWORD(wparam) <= 1 && lparam == 0) {
            backend_.guarded([&] { on_command(LOWORD(wparam)); });
            return 0;
        }
        break;
    case WM_CLOSE:
        backend_.guarded([&] { close_.request(CloseKind::asked); });
        return 0;
    case WM_QUERYENDSESSION:
        // A log-off or shut-down is never refused: the page leaves in WM_ENDSESSION.
        return TRUE;
    case WM_ENDSESSION:
        if (wparam)
            end_session(handle);
        return 0;
    case WM_DESTROY:
        going();
        report({WindowEvent::Kind::destroyed});
        // The system would destroy the bar with the window; its owner does.
        SetMenu(handle, nullptr);
        bar_.reset();
        accelerators_.reset();
        return 0;
    case WM_NCDESTROY: {
        // The system has destroyed the window; the owner must not destroy it again.
        (void)window_.release();
        SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
        backend_.guarded([&] {
            view_.reset();
            backend_.window_destroyed();
        });
        return DefWindowProcW(handle, message, wparam, lparam);
    }
    default:
        break;
    }
    return DefWindowProcW(handle, message, wparam, lparam);
}

} // namespace oriel::win32
