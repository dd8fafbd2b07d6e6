#pragma once

#include "oriel/core/expected.h"
#include "oriel/core/invoke.h"
#include "oriel/core/menu_model.h"
#include "oriel/modules/resources/resource_table.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The menu module's live items, apart from the commands that change them: what each kind
// holds, how the page names kinds and predefined items, and the checks that keep a tree a
// tree.
namespace oriel::modules::menus {

// One menu, submenu or item that a page holds by resource id. An item may sit in several
// menus at once; a change to it shows in each.
class MenuItem final : public Resource, public MenuItemSettings {
  public:
    std::uint32_t rid = 0;
    std::vector<std::shared_ptr<MenuItem>> items;

    bool is_container() const {
        return kind == MenuItemKind::menu || kind == MenuItemKind::submenu;
    }
};

// "Menu", "Submenu", "MenuItem", "Check", "Icon" or "Predefined".
Expected<MenuItemKind> parse_kind(std::string_view name);
std::string_view kind_name(MenuItemKind kind);

// A predefined item as the page names it: "Separator", "Copy", "Cut", "Paste", "SelectAll",
// "Undo", "Redo", "Minimize", "Maximize", "Fullscreen", "Hide", "CloseWindow", "Quit" or
// "About", or {"About": null | {name?, version?, comments?}}.
struct PredefinedChoice {
    PredefinedItem item = PredefinedItem::none;
    std::optional<AboutInfo> about;
};
Expected<PredefinedChoice> parse_predefined(const Json& value);
// The text and accelerator a predefined item has unless the page gives others. `app_name`
// names the application in the About item.
std::string default_text(PredefinedItem item, std::string_view app_name);
std::optional<Accelerator> default_accelerator(PredefinedItem item);

// Whether `tree` is `item` or holds it at any depth.
bool contains(const MenuItem& tree, const MenuItem& item);
// The first item with `id` below `tree`, depth first; `tree` itself is not looked at.
std::shared_ptr<MenuItem> find_by_id(const MenuItem& tree, std::string_view id);
// Sets the checked state of every check item with `id` below `tree`.
void set_checked_by_id(MenuItem& tree, std::string_view id, bool checked);

// Inserts `items` into `menu` at `position` (its end when empty). Refuses, changing
// nothing, a position past the end and any item that would make the menu hold itself.
Expected<void> insert_items(MenuItem& menu, const std::vector<std::shared_ptr<MenuItem>>& items,
                            std::optional<std::size_t> position);

// The tree as the backend shows it.
MenuView view_of(const MenuItem& item);
// {rid, id, kind} for the page to wrap.
Json describe(const MenuItem& item);

// The default menu bar: the application's own submenu (About, Hide, Quit), Edit (Undo,
// Redo, Cut, Copy, Paste, Select All) and Window (Minimize, Maximize, Close Window), with
// neither resource ids nor ids yet.
std::shared_ptr<MenuItem> default_menu_bar(std::string_view app_name, std::string_view version);

} // namespace oriel::modules::menus
