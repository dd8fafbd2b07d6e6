#pragma once

#include "oriel/core/module.h"
#include "oriel/core/tray_platform.h"
#include "oriel/modules/event/listeners.h"
#include "oriel/modules/menu/menu_changes.h"
#include "oriel/modules/resources/resource_table.h"

#include <memory>

namespace oriel::modules {

// The page script that gives the global bridge object its read-only member `tray`.
extern const std::string_view tray_page_script;

// The module "tray": tray icons as resources of the calling window, through `platform`
// (without one, `new` fails with a text that says so). A click reaches every listener as the
// `tray` event {id, kind, button, position}, the wheel as {id, kind: "Scroll", delta,
// orientation}; a choice in an icon's menu as the `menu` event. An icon's menu follows every
// change told to `changes`.
std::unique_ptr<Module> make_tray_module(std::shared_ptr<ResourceTable> table,
                                         std::shared_ptr<events::ListenerRegistry> listeners,
                                         std::shared_ptr<TrayPlatform> platform,
                                         std::shared_ptr<menus::MenuChanges> changes);

} // namespace oriel::modules
