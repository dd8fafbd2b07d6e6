#pragma once

#include "oriel/core/expected.h"
#include "oriel/core/menu_model.h"
#include "oriel/win32/win32_handles.h"

#include <optional>
#include <string>
#include <vector>
#include <windows.h>

// Native Win32 menus made from the shell's MenuView trees.
//
// A window's menu bar:
//     auto bar = Win32Menu::build(view, MenuKind::bar);   // keep it as long as it is shown
//     SetMenu(window, bar->handle());                     // WM_COMMAND ids are bar->choice()'s
//     ... on WM_COMMAND: if (const MenuChoice* c = bar->choice(LOWORD(wparam))) act on *c;
//     ... before the window or the bar goes: SetMenu(window, nullptr)
//
// A context menu, as a window's popup or a notification icon's menu (the tray calls this):
//     auto choice = show_popup(view, owner_window, screen_point);
//     if (choice && *choice) act on **choice;             // nothing chosen: the menu was closed
//
// Choices come back through TrackPopupMenuEx's TPM_RETURNCMD, not as WM_COMMAND: the ids of a
// popup then never meet the bar's in the owner's window procedure, a notification icon's hidden
// window needs no command handler, and the menu and its bitmaps are gone once the call returns.
//
// Item text shows as written, as on the other platforms: "&" is doubled, so that it marks no
// mnemonic, and a tab becomes a space, as a tab would start the shortcut column. The shortcut
// column holds the accelerator, such as "Save\tCtrl+Shift+S".
namespace oriel::win32 {

enum class MenuKind { bar, popup };

// What one command id of a built menu stands for.
struct MenuChoice {
    std::string id;
    PredefinedItem predefined = PredefinedItem::none;
    AboutInfo about;
    bool checkable = false;
    // A check item's state once this choice is made: the opposite of what it shows.
    bool checked = false;
};

// The owner of one native menu tree with the bitmaps of its icons.
class Win32Menu {
  public:
    // Builds the items of `menu` (a menu or a submenu) into a menu bar (CreateMenu) or a popup
    // menu (CreatePopupMenu); submenus are popup menus inside it. Command ids count from 1.
    static Expected<Win32Menu> build(const MenuView& menu, MenuKind kind);

    Win32Menu(Win32Menu&&) noexcept = default;
    Win32Menu& operator=(Win32Menu&&) noexcept = default;
    // Destroys the menu and its submenus: detach it from its window first.
    ~Win32Menu() = default;

    HMENU handle() const { return menu_.get(); }
    // The item behind a command id, or null for an id that this menu did not hand out.
    const MenuChoice* choice(UINT command) const;
    // Shows a check item's new state after its choice, and records it for the next choice.
    void set_checked(UINT command, bool checked);
    // The keyboard shortcuts of the enabled items that have one, with the items' command ids,
    // for CreateAcceleratorTableW. Control, Shift and Alt only: Windows keeps the Windows key's
    // shortcuts for itself, so a "Super" accelerator is shown but not bound.
    const std::vector<ACCEL>& accelerators() const { return accelerators_; }

  private:
    struct MenuDestroyer {
        void operator()(HMENU menu) const noexcept { DestroyMenu(menu); }
    };
    using MenuHandle = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDestroyer>;
    class Builder;

    Win32Menu() = default;

    MenuHandle menu_;
    // choices_[id - 1] for command id `id`.
    std::vector<MenuChoice> choices_;
    std::vector<BitmapHandle> bitmaps_;
    std::vector<ACCEL> accelerators_;
};

// Shows `menu` as a context menu of `owner` at `screen` (screen pixels) and waits until it
// closes. Answers the item chosen, or nothing when the menu was dismissed.
Expected<std::optional<MenuChoice>> show_popup(const MenuView& menu, HWND owner, POINT screen);

// The virtual-key code of an accelerator's key (US layout for punctuation), or 0.
WORD virtual_key(const std::string& key);

} // namespace oriel::win32
