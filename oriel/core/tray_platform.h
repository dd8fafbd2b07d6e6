#pragma once

#include "oriel/core/menu_model.h"
#include "oriel/core/window_control.h"

#include <cstdint>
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

// The mouse wheel turned over a tray icon, by `delta` steps in the tray's own units.
struct TrayScroll {
    enum class Orientation { vertical, horizontal };
    std::int32_t delta = 0;
    Orientation orientation = Orientation::vertical;
};

struct TrayCallbacks {
    std::function<void(const TrayClick&)> clicked;
    std::function<void(const TrayScroll&)> scrolled;
    // An item of the icon's menu was chosen; `checked` as for window menus.
    std::function<void(const std::string& item_id, bool checked)> menu_activated;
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
    // The icon's menu as it is now, or none; given again whenever the page changes it.
    virtual void set_menu(std::optional<MenuView> menu) = 0;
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
