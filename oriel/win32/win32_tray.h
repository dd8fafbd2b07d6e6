#pragma once

#include "oriel/core/tray_platform.h"
#include "oriel/win32/win32_menu.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <windows.h>
// The shell's declarations need the system's first.
#include <shellapi.h>

namespace oriel::win32 {

// What the tray asks of the shell's notification area: Shell_NotifyIconW in the program, a
// recording in tests. Answers whether the shell took it.
using NotifyIcon = std::function<bool(DWORD message, const NOTIFYICONDATAW& data)>;

// Shows `menu` at `at` on the screen as a popup of `owner` and waits until the user chose an
// item or closed the menu: show_popup in the program, a recording in tests.
using ShowTrayMenu =
    std::function<Expected<std::optional<MenuChoice>>(const MenuView& menu, HWND owner, POINT at)>;

struct TrayOptions {
    NotifyIcon notify;
    ShowTrayMenu show_menu;
    // A failure inside a message from the shell, which must not unwind into the system's
    // frames. By default it goes to the message loop that runs on this thread, which stops
    // and rethrows it.
    std::function<void(std::exception_ptr)> on_error;
};

class TrayWindow;

// Icons in the notification area of the Windows shell. A hidden top-level window owns them:
// the shell sends it their clicks, and only top-level windows hear the message that the shell
// broadcasts when it starts again, after which every icon is added anew.
class Win32Tray final : public TrayPlatform {
  public:
    // The message that the shell sends the owner for an icon's events.
    static constexpr UINT callback_message = WM_APP + 16;

    explicit Win32Tray(TrayOptions options = {});
    ~Win32Tray() override;

    Expected<std::unique_ptr<TrayIcon>> create(const std::string& id,
                                               TrayCallbacks callbacks) override;

    // The window that owns the icons; null until the first icon is made.
    HWND owner() const;

  private:
    TrayOptions options_;
    std::shared_ptr<TrayWindow> window_;
};

} // namespace oriel::win32
