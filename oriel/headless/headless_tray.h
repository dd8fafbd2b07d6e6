#pragma once

#include "oriel/core/tray_platform.h"

#include <memory>
#include <string>
#include <vector>

namespace oriel::headless {

// What one tray icon shows, as the headless tray keeps it.
struct HeadlessTrayIcon {
    std::string id;
    std::optional<MenuIcon> icon;
    std::optional<std::string> tooltip;
    std::optional<std::string> title;
    bool visible = true;
    bool menu_on_left_click = true;
    std::optional<MenuView> menu;
    // How many times the shell gave the menu.
    int menu_updates = 0;
    bool removed = false;
    TrayCallbacks callbacks;
};

// A tray without a desktop: it keeps each icon's state for tests to read and lets them
// click an icon as a user would.
class HeadlessTray final : public TrayPlatform {
  public:
    Expected<std::unique_ptr<TrayIcon>> create(const std::string& id,
                                               TrayCallbacks callbacks) override;
    // Every icon made so far, removed ones too, in order.
    std::vector<std::shared_ptr<HeadlessTrayIcon>> icons;
};

} // namespace oriel::headless
