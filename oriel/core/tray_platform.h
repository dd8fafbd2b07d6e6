#pragma once

#include "oriel/core/menu_model.h"
#include "oriel/core/window_control.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Tray icons as the shell hands them to a backend. The tray module keeps what a page asked
// for; the backend shows it in the desktop's tray and reports what the user does there.
namespace oriel {

// What the user did to a tray icon, and where on the screen.
struct TrayClick {
    enum class Button { left, right, middle };
    enum class Kind { click, double_click };
    Kind kind = Kind::click;
    Button button = Button::left;
    PhysicalPosition position;
};

struct TrayCallbacks {
    std::function<void(const TrayClick&)> clicked;
    // An item of the icon's menu was chosen; `checked` as for window menus.
    std::function<void(const std::string& item_id, bool checked)> menu_activated;
    // The icon's menu as it is now, read when the backend is about to show it.
    std::function<std::optional<MenuView>()> menu;
};

// One icon in the tray; it goes from the tray when this goes. Main thread only.
class TrayIcon {
  public:
    virtual ~TrayIcon() = default;
    virtual void set_icon(std::optional<MenuIcon> icon) = 0;
    virtual void set_tooltip(std::optional<std::string> tooltip) = 0;
    virtual void set_title(std::optional<std::string> title) = 0;
    virtual void set_visible(bool visible) = 0;
    // Whether a left click shows the menu rather than reporting a click.
    virtual void set_menu_on_left_click(bool on_left_click) = 0;
    // Whether the icon has a menu at all.
    virtual void set_has_menu(bool has_menu) = 0;
};

class TrayPlatform {
  public:
    virtual ~TrayPlatform() = default;
    // An icon known to the desktop as `id`. Without a tray on the desktop the icon waits
    // for one and appears when it comes.
    virtual Expected<std::unique_ptr<TrayIcon>> create(const std::string& id,
                                                       TrayCallbacks callbacks) = 0;
};

// The tray of the platform the program was built for; null where it has none.
std::shared_ptr<TrayPlatform> make_default_tray_platform();

} // namespace oriel
