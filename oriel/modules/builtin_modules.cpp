#include "oriel/modules/builtin_modules.h"

#include "oriel/modules/app/app_module.h"
#include "oriel/modules/event/event_module.h"
#include "oriel/modules/image/image_module.h"
#include "oriel/modules/menu/menu_module.h"
#include "oriel/modules/path/path_module.h"
#include "oriel/modules/resources/resources_module.h"
#include "oriel/modules/tray/tray_module.h"
#include "oriel/modules/webview/webview_module.h"
#include "oriel/modules/window/window_module.h"

namespace oriel::modules {

std::vector<std::unique_ptr<Module>> make_builtin_modules(std::shared_ptr<ImageCodec> codec,
                                                          std::shared_ptr<TrayPlatform> tray) {
    std::vector<std::unique_ptr<Module>> modules;
    modules.push_back(make_app_module());
    modules.push_back(make_path_module());
    // Before the window module, whose page script builds on the event module's.
    auto listeners = std::make_shared<events::ListenerRegistry>();
    modules.push_back(make_event_module(listeners));
    modules.push_back(make_window_module());
    modules.push_back(make_webview_module());
    auto resources = std::make_shared<ResourceTable>();
    modules.push_back(make_image_module(resources, std::move(codec)));
    auto menu_changes = std::make_shared<menus::MenuChanges>();
    modules.push_back(make_menu_module(resources, menu_changes));
    modules.push_back(make_tray_module(resources, listeners, std::move(tray), menu_changes));
    modules.push_back(make_resources_module(std::move(resources)));
    return modules;
}

} // namespace oriel::modules
