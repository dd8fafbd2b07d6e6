// The arguments of the tray module's `new` as a page sends them, through the application's
// routing on the headless backend and over the headless tray, beside an image and a menu made
// before. Whatever the arguments: a call gets one answer; an icon that is made shows exactly
// the options it was given (or the defaults) and can be found by its id; and an icon that is
// refused is gone from the tray and leaves nothing behind.
#include "module_harness.h"
#include "oriel/headless/headless_tray.h"
#include "oriel/modules/event/event_module.h"
#include "oriel/modules/image/image_module.h"
#include "oriel/modules/menu/menu_module.h"
#include "oriel/modules/resources/resources_module.h"
#include "oriel/modules/tray/tray_module.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using module_test::check;
using module_test::ModuleHarness;
using module_test::option;
using module_test::Outcome;
using oriel::Json;

namespace {

// 1: an image; 2: a menu; 3: an item, which is no menu.
constexpr std::uint32_t fixtures = 3;

std::optional<std::string> text_option(const Json& options, const char* key) {
    const Json* value = option(options, key);
    return value ? std::optional<std::string>(value->get<std::string>()) : std::nullopt;
}

void check_made(ModuleHarness& h, const oriel::headless::HeadlessTray& tray, const Json& args,
                const Outcome& made) {
    check(made.value.is_array() && made.value.size() == 2 && made.value[0].is_number_unsigned() &&
          made.value[1].is_string());
    const auto rid = made.value[0].get<std::uint32_t>();
    check(rid == fixtures + 1);
    const Json options = option(args, "options") ? args["options"] : Json::object();
    const std::string id = text_option(options, "id").value_or("tray-" + std::to_string(rid));
    check(made.value[1] == id);

    check(tray.icons.size() == 1);
    const auto& icon = *tray.icons[0];
    check(!icon.removed && icon.visible && icon.id == id);
    check(icon.tooltip == text_option(options, "tooltip"));
    check(icon.title == text_option(options, "title"));
    const Json* on_left = option(options, "showMenuOnLeftClick");
    check(icon.menu_on_left_click == (on_left ? on_left->get<bool>() : true));
    // The icon shows the fixture menu, with its one item, or none.
    check(icon.menu.has_value() == (option(options, "menu") != nullptr));
    if (icon.menu)
        check(icon.menu->kind == oriel::MenuItemKind::menu && icon.menu->items.size() == 1);
    check(icon.icon.has_value() == (option(options, "icon") != nullptr));
    if (icon.icon)
        check(icon.icon->rgba.size() == std::size_t{icon.icon->width} * icon.icon->height * 4);

    const Outcome found = h.call({"plugin:tray|get_by_id", {{"id", id}}});
    check(found.ok && found.value == made.value);
}

void run(ModuleHarness& h, const oriel::headless::HeadlessTray& tray, const Json& args) {
    check(h.call({"plugin:image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}}).ok);
    check(h.call({"plugin:menu|new", {{"kind", "Menu"}}}).ok);
    check(h.call({"plugin:menu|new", {{"kind", "MenuItem"}}}).ok);
    check(h.call({"plugin:menu|append", {{"rid", 2}, {"items", {3}}}}).ok);

    const Outcome made = h.call({"plugin:tray|new", args});
    check(made.answered);
    if (made.ok) {
        check_made(h, tray, args, made);
        return;
    }
    check(made.value.is_string() && !made.value.get<std::string>().empty());
    // An icon made before the refusal is gone again, and so is its resource.
    for (const auto& icon : tray.icons)
        check(icon->removed);
    const Outcome closed = h.call({"plugin:resources|close", {{"rid", fixtures + 1}}});
    check(closed.answered && !closed.ok);
    check(h.call({"plugin:tray|new", Json::object()}).ok);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Json args = Json::parse(data, data + size, nullptr, false);
    if (args.is_discarded())
        return 0;
    auto table = std::make_shared<oriel::modules::ResourceTable>();
    auto listeners = std::make_shared<oriel::modules::events::ListenerRegistry>();
    auto tray = std::make_shared<oriel::headless::HeadlessTray>();
    std::vector<std::unique_ptr<oriel::Module>> modules;
    modules.push_back(oriel::modules::make_event_module(listeners));
    modules.push_back(oriel::modules::make_image_module(table, nullptr));
    auto changes = std::make_shared<oriel::modules::menus::MenuChanges>();
    modules.push_back(oriel::modules::make_menu_module(table, changes));
    modules.push_back(oriel::modules::make_tray_module(table, listeners, tray, changes));
    modules.push_back(oriel::modules::make_resources_module(table));
    ModuleHarness harness(std::move(modules));
    harness.run([&](ModuleHarness& h) { run(h, *tray, args); });
    return 0;
}
