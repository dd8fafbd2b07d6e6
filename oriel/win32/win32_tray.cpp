#include "oriel/win32/win32_tray.h"

#include "oriel/core/platform.h"
#include "oriel/core/utf16.h"
#include "oriel/win32/win32_backend.h"
#include "oriel/win32/win32_handles.h"
#include "oriel/win32/win32_icon.h"
#include "oriel/win32/win32_window.h"
#include "oriel/windows/windows_error.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>

namespace oriel::win32 {

namespace {

constexpr const wchar_t* owner_class = L"OrielTray";
// The program's icon group in its resources.
constexpr WORD application_icon = 32512;
// The tip's field holds 127 UTF-16 units and the terminating zero.
constexpr std::size_t tip_capacity = std::size(NOTIFYICONDATAW{}.szTip) - 1;
// With version 4 the icon's id travels in 16 bits of the callback's lParam.
constexpr UINT last_icon_id = 0xFFFF;

// The tip as the shell shows it: cut to what its field holds, never between the two halves of
// a surrogate pair.
std::u16string tip_of(std::string_view text) {
    std::u16string wide = utf16::from_utf8(text);
    if (const auto zero = wide.find(u'\0'); zero != std::u16string::npos)
        wide.resize(zero);
    if (wide.size() <= tip_capacity)
        return wide;
    std::size_t end = tip_capacity;
    if (wide[end - 1] >= 0xD800 && wide[end - 1] <= 0xDBFF)
        --end;
    wide.resize(end);
    return wide;
}

bool shell_notify(DWORD message, const NOTIFYICONDATAW& data) {
    return Shell_NotifyIconW(message, const_cast<NOTIFYICONDATAW*>(&data)) != FALSE;
}

HICON program_icon() {
    // Shared icons belong to the system, which frees them with the program image; a program
    // without an icon of its own shows the system's application icon.
    if (auto* icon = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(application_icon), IMAGE_ICON,
                       GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED)))
        return icon;
    return LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
}

class Win32TrayIcon;

} // namespace

// The hidden window that owns every icon of the tray, and the icons by their ids.
class TrayWindow {
  public:
    explicit TrayWindow(TrayOptions options) : options_(std::move(options)) {}
    ~TrayWindow() {
        if (window_)
            SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
    }

    Expected<void> open() {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW owner{};
        owner.cbSize = sizeof owner;
        owner.lpfnWndProc = &TrayWindow::procedure;
        owner.hInstance = instance;
        owner.lpszClassName = owner_class;
        if (!RegisterClassExW(&owner) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return fail("cannot register the tray's window class: " +
                        system_error_text(GetLastError()));
        // Not a message-only window: those never hear the shell's broadcast when it starts.
        const HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, owner_class, L"", WS_POPUP, 0, 0, 0,
                                            0, nullptr, nullptr, instance, nullptr);
        if (!window)
            return fail("cannot create the tray's window: " + system_error_text(GetLastError()));
        window_.reset(window);
        taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // A program that runs elevated hears the shell only for the messages it lets through.
        ChangeWindowMessageFilterEx(window, taskbar_created_, MSGFLT_ALLOW, nullptr);
        ChangeWindowMessageFilterEx(window, Win32Tray::callback_message, MSGFLT_ALLOW, nullptr);
        default_icon_ = program_icon();
        return {};
    }

    HWND handle() const { return window_.get(); }
    HICON default_icon() const { return default_icon_; }

    // A free id for a new icon, or 0 when all are taken.
    UINT reserve(Win32TrayIcon* icon) {
        for (UINT tried = 0; tried < last_icon_id; ++tried) {
            next_id_ = next_id_ % last_icon_id + 1;
            if (!icons_.contains(next_id_)) {
                icons_[next_id_] = icon;
                return next_id_;
            }
        }
        return 0;
    }
    void release(UINT id) { icons_.erase(id); }

    bool notify(DWORD message, const NOTIFYICONDATAW& data) const {
        return options_.notify ? options_.notify(message, data) : shell_notify(message, data);
    }
    Expected<std::optional<MenuChoice>> show_menu(const MenuView& menu, POINT at) const {
        return options_.show_menu ? options_.show_menu(menu, handle(), at)
                                  : show_popup(menu, handle(), at);
    }

  private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void on_message(UINT message, WPARAM wparam, LPARAM lparam);

    TrayOptions options_;
    WindowHandle window_;
    UINT taskbar_created_ = 0;
    HICON default_icon_ = nullptr;
    UINT next_id_ = 0;
    std::map<UINT, Win32TrayIcon*> icons_;
};

namespace {

class Win32TrayIcon final : public TrayIcon {
  public:
    Win32TrayIcon(std::shared_ptr<TrayWindow> owner, TrayCallbacks callbacks)
        : owner_(std::move(owner)), callbacks_(std::move(callbacks)) {}

    Expected<void> start() {
        id_ = owner_->reserve(this);
        if (id_ == 0)
            return fail("no more tray icons can be made");
        // Without a shell the icon waits: the shell's start adds it.
        add();
        return {};
    }

    ~Win32TrayIcon() override {
        remove_from_shell();
        if (id_)
            owner_->release(id_);
        *alive_ = false;
    }

    void set_icon(std::optional<MenuIcon> icon) override {
        IconHandle made = icon ? icon_from_rgba(icon->rgba, icon->width, icon->height) : nullptr;
        // The shell shows the old icon until it has the new one, so the old goes afterwards.
        IconHandle old = std::exchange(own_icon_, std::move(made));
        refresh();
    }
    void set_tooltip(std::optional<std::string> tooltip) override {
        tooltip_ = std::move(tooltip);
        refresh();
    }
    // The notification area shows no title. An icon without a tooltip shows its title as the
    // tip instead, so that pointing at it still names the program.
    void set_title(std::optional<std::string> title) override {
        title_ = std::move(title);
        refresh();
    }
    void set_visible(bool visible) override {
        if (visible == visible_)
            return;
        visible_ = visible;
        if (visible)
            add();
        else
            remove_from_shell();
    }
    void set_menu_on_left_click(bool on_left_click) override { menu_on_left_ = on_left_click; }
    void set_menu(std::optional<MenuView> menu) override { menu_ = std::move(menu); }

    // The shell started again and knows no icon.
    void shell_restarted() {
        added_ = false;
        add();
    }

    // An event from the shell, as version 4 of its protocol reports it.
    void on_event(UINT event, POINT at) {
        const PhysicalPosition position{at.x, at.y};
        switch (event) {
        case NIN_SELECT:
        case NIN_KEYSELECT:
            click(TrayClick::Kind::click, TrayClick::Button::left, position,
                  menu_on_left_ && has_menu(), at);
            break;
        case WM_CONTEXTMENU:
            click(TrayClick::Kind::click, TrayClick::Button::right, position, has_menu(), at);
            break;
        case WM_MBUTTONUP:
            click(TrayClick::Kind::click, TrayClick::Button::middle, position, false, at);
            break;
        case WM_LBUTTONDBLCLK:
            click(TrayClick::Kind::double_click, TrayClick::Button::left, position, false, at);
            break;
        case WM_RBUTTONDBLCLK:
            click(TrayClick::Kind::double_click, TrayClick::Button::right, position, false, at);
            break;
        case WM_MBUTTONDBLCLK:
            click(TrayClick::Kind::double_click, TrayClick::Button::middle, position, false, at);
            break;
        default:
            // The shell follows every button release with the event above that stands for
            // it (a left release with NIN_SELECT, a right one with WM_CONTEXTMENU), so the
            // releases themselves are not clicks.
            break;
        }
    }

  private:
    bool has_menu() const { return menu_ && !menu_->items.empty(); }

    // What names the icon to the shell, and nothing else.
    NOTIFYICONDATAW identity() const {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = owner_->handle();
        data.uID = id_;
        return data;
    }

    NOTIFYICONDATAW shown_data() const {
        NOTIFYICONDATAW data = identity();
        data.uFlags = shown_flags;
        data.uCallbackMessage = Win32Tray::callback_message;
        data.hIcon = shown_icon();
        const std::u16string tip = tip_of(tooltip_ ? *tooltip_ : title_.value_or(""));
        std::copy(tip.begin(), tip.end(), data.szTip);
        data.szTip[tip.size()] = 0;
        return data;
    }
    HICON shown_icon() const { return own_icon_ ? own_icon_.get() : owner_->default_icon(); }

    static constexpr UINT shown_flags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;

    void add() {
        if (!visible_ || added_)
            return;
        const NOTIFYICONDATAW icon = shown_data();
        if (!owner_->notify(NIM_ADD, icon))
            return;
        added_ = true;
        remember(icon);
        NOTIFYICONDATAW version = identity();
        version.uVersion = NOTIFYICON_VERSION_4;
        owner_->notify(NIM_SETVERSION, version);
    }

    void refresh() {
        if (!added_) {
            add();
            return;
        }
        const NOTIFYICONDATAW icon = shown_data();
        if (icon.hIcon == sent_icon_ && std::memcmp(icon.szTip, sent_tip_, sizeof sent_tip_) == 0)
            return;
        if (owner_->notify(NIM_MODIFY, icon))
            remember(icon);
    }

    void remember(const NOTIFYICONDATAW& icon) {
        sent_icon_ = icon.hIcon;
        std::memcpy(sent_tip_, icon.szTip, sizeof sent_tip_);
    }

    void remove_from_shell() {
        if (!added_)
            return;
        added_ = false;
        sent_icon_ = nullptr;
        owner_->notify(NIM_DELETE, identity());
    }

    void click(TrayClick::Kind kind, TrayClick::Button button, PhysicalPosition position,
               bool with_menu, POINT at) {
        // The page may close the icon while its menu is open, so nothing of it is touched
        // after the menu without checking that it is still there.
        const std::shared_ptr<bool> alive = alive_;
        const TrayCallbacks callbacks = callbacks_;
        if (callbacks.clicked)
            callbacks.clicked({kind, button, position});
        if (!with_menu || !*alive)
            return;
        const std::optional<MenuView> menu = menu_;
        if (!menu || menu->items.empty())
            return;
        const std::shared_ptr<TrayWindow> owner = owner_;
        const auto chosen = owner->show_menu(*menu, at);
        if (!chosen) {
            platform::write_stderr(
                "oriel: cannot show the tray icon's menu: " + chosen.error().message + "\n");
            return;
        }
        if (!*chosen)
            return;
        const MenuChoice& choice = **chosen;
        // Outside a window, Quit is the one predefined item with something to act on.
        if (choice.predefined == PredefinedItem::quit)
            close_every_shell_window();
        else if (choice.predefined == PredefinedItem::none && callbacks.menu_activated)
            callbacks.menu_activated(choice.id, choice.checked);
    }

    std::shared_ptr<TrayWindow> owner_;
    TrayCallbacks callbacks_;
    UINT id_ = 0;
    IconHandle own_icon_;
    std::optional<std::string> tooltip_;
    std::optional<std::string> title_;
    bool visible_ = true;
    bool added_ = false;
    bool menu_on_left_ = true;
    std::optional<MenuView> menu_;
    HICON sent_icon_ = nullptr;
    wchar_t sent_tip_[std::size(NOTIFYICONDATAW{}.szTip)] = {};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace

LRESULT CALLBACK TrayWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* tray = reinterpret_cast<TrayWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    const bool ours = message == Win32Tray::callback_message ||
                      (tray && tray->taskbar_created_ != 0 && message == tray->taskbar_created_);
    if (!tray || !ours)
        return DefWindowProcW(window, message, wparam, lparam);
    try {
        tray->on_message(message, wparam, lparam);
    } catch (...) {
        if (tray->options_.on_error)
            tray->options_.on_error(std::current_exception());
        else
            fail_running_loop(std::current_exception());
    }
    return 0;
}

void TrayWindow::on_message(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == taskbar_created_) {
        // An icon may go while another is added, so each is looked up again.
        std::vector<UINT> ids;
        for (const auto& entry : icons_)
            ids.push_back(entry.first);
        for (UINT id : ids) {
            if (const auto found = icons_.find(id); found != icons_.end())
                found->second->shell_restarted();
        }
        return;
    }
    const auto found = icons_.find(HIWORD(lparam));
    if (found == icons_.end())
        return;
    // The anchor point, in screen coordinates that may be negative left of or above the
    // primary monitor.
    const POINT at{static_cast<short>(LOWORD(wparam)), static_cast<short>(HIWORD(wparam))};
    found->second->on_event(LOWORD(lparam), at);
}

Win32Tray::Win32Tray(TrayOptions options) : options_(std::move(options)) {}

Win32Tray::~Win32Tray() = default;

HWND Win32Tray::owner() const {
    return window_ ? window_->handle() : nullptr;
}

Expected<std::unique_ptr<TrayIcon>> Win32Tray::create(const std::string&, TrayCallbacks callbacks) {
    if (!window_) {
        auto window = std::make_shared<TrayWindow>(options_);
        if (auto opened = window->open(); !opened)
            return Unexpected<Error>{opened.error()};
        window_ = std::move(window);
    }
    auto icon = std::make_unique<Win32TrayIcon>(window_, std::move(callbacks));
    if (auto started = icon->start(); !started)
        return Unexpected<Error>{started.error()};
    return std::unique_ptr<TrayIcon>(std::move(icon));
}

} // namespace oriel::win32
