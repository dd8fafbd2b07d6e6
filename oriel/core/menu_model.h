#pragma once

#include "oriel/core/expected.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Native menus as the shell hands them to a backend: a tree of plain values that the
// backend turns into its own widgets. The menu module keeps the live tree and hands out a
// fresh copy whenever a shown menu changes, so that a backend never holds module state.
namespace oriel {

// A keyboard shortcut such as "CmdOrCtrl+Shift+S". "CmdOrCtrl" is the platform's primary
// modifier, which outside macOS is Control.
struct Accelerator {
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
    // The key's name: "A" to "Z", "0" to "9", "F1" to "F24", or one of the names that
    // accelerator_key_names() lists.
    std::string key;
    bool operator==(const Accelerator&) const = default;
};

// Reads an accelerator: modifiers and one key joined by "+", in any letter case. Fails with
// a text that names the fault: an empty part, an unknown key or modifier, a repeated
// modifier, no key, or more than one key.
Expected<Accelerator> parse_accelerator(std::string_view text);
// The accelerator written back in its canonical form, such as "Ctrl+Shift+S", with the
// platform's own name for the Super key where it has one ("Win" on Windows).
std::string to_string(const Accelerator& accelerator, std::string_view super_name = "Super");
// The key names beyond letters, digits and function keys.
const std::vector<std::string_view>& accelerator_key_names();

enum class MenuItemKind { menu, submenu, normal, check, icon, predefined };

// Items that act by themselves when activated.
enum class PredefinedItem {
    none,
    separator,
    copy,
    cut,
    paste,
    select_all,
    undo,
    redo,
    minimize,
    maximize,
    fullscreen,
    hide,
    close_window,
    quit,
    about,
};

// An item's picture as 8-bit RGBA rows without padding.
struct MenuIcon {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const MenuIcon&) const = default;
};

// What an About item shows.
struct AboutInfo {
    std::string name;
    std::string version;
    std::string comments;
    bool operator==(const AboutInfo&) const = default;
};

// What one menu, submenu or item is, apart from the items it holds: the menu module's live
// items and the views it hands out share these, so a view copies them as they are.
struct MenuItemSettings {
    MenuItemKind kind = MenuItemKind::normal;
    std::string id;
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::optional<Accelerator> accelerator;
    PredefinedItem predefined = PredefinedItem::none;
    std::optional<MenuIcon> icon;
    AboutInfo about;
    bool operator==(const MenuItemSettings&) const = default;
};

struct MenuView : MenuItemSettings {
    // The items of a menu or submenu.
    std::vector<MenuView> items;
    bool operator==(const MenuView&) const = default;
};

} // namespace oriel
