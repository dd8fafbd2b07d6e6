#pragma once

#include "oriel/core/menu_model.h"
#include "oriel/core/module.h"
#include "oriel/modules/menu/menu_changes.h"
#include "oriel/modules/resources/resource_table.h"

#include <memory>

namespace oriel::modules {

// The page script that gives the global bridge object its read-only member `menu`.
extern const std::string_view menu_page_script;

// The module "menu": menus, submenus and their items as resources of the calling window,
// shown as a window's menu bar, as every window's bar, or as a context menu, through each
// window's control. The user's choice of an item reaches pages as the `menu` event (see the
// event module); predefined items act by themselves. Every change to an item is told to
// `changes`, and the module shows the bars again when told of a change by others.
std::unique_ptr<Module> make_menu_module(std::shared_ptr<ResourceTable> table,
                                         std::shared_ptr<menus::MenuChanges> changes);

// An icon as menus and tray icons take it: an image of the image module in `window`'s
// table by resource id, or {width, height, rgba}; at most 1024 pixels a side.
Expected<MenuIcon> parse_menu_icon(const Json& value, const ResourceTable& table,
                                   const ResourceOwner& window);

} // namespace oriel::modules
