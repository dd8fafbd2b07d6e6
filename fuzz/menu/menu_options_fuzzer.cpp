// The arguments of the menu module's `new` as a page sends them, through the application's
// routing on the headless backend, beside a few items made before (an image, an item, a
// submenu holding it, a check item). Whatever the arguments: a call gets one answer; an item
// that is made shows, in a popup on the window, exactly the options it was given (or the
// defaults of its kind); and an item that is refused leaves nothing behind.
#include "module_harness.h"
#include "oriel/modules/image/image_module.h"
#include "oriel/modules/menu/menu_items.h"
#include "oriel/modules/menu/menu_module.h"
#include "oriel/modules/resources/resources_module.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using module_test::CallSpec;
using module_test::check;
using module_test::ModuleHarness;
using module_test::option;
using module_test::Outcome;
using oriel::Json;
using oriel::MenuItemKind;

namespace {

// The items made before the fuzzed call, by resource id.
constexpr std::uint32_t fixtures = 4;

bool is_container(MenuItemKind kind) {
    return kind == MenuItemKind::menu || kind == MenuItemKind::submenu;
}

// The item that `new` made, as the window's popup shows it.
const oriel::MenuView& shown_item(ModuleHarness& h, std::uint32_t rid, MenuItemKind kind) {
    if (!is_container(kind)) {
        const Outcome holder =
            h.call({"plugin:menu|new", {{"kind", "Menu"}, {"options", {{"items", {rid}}}}}});
        check(holder.ok);
        rid = holder.value[0].get<std::uint32_t>();
    }
    check(h.call({"plugin:menu|popup", {{"rid", rid}}}).ok);
    const auto& popup = h.window("main").popup;
    check(popup.has_value());
    if (is_container(kind))
        return *popup;
    check(popup->items.size() == 1);
    return popup->items[0];
}

void check_made(ModuleHarness& h, const Json& args, const Outcome& made) {
    check(made.value.is_array() && made.value.size() == 2 && made.value[0].is_number_unsigned() &&
          made.value[1].is_string());
    const auto rid = made.value[0].get<std::uint32_t>();
    check(rid == fixtures + 1);
    const auto kind = oriel::modules::menus::parse_kind(args["kind"].get<std::string>());
    check(kind.has_value());
    const Json options = option(args, "options") ? args["options"] : Json::object();

    const Json* id = option(options, "id");
    const std::string expected_id =
        id && !id->get<std::string>().empty() ? id->get<std::string>() : std::to_string(rid);
    check(made.value[1] == expected_id);

    const oriel::MenuView& view = shown_item(h, rid, *kind);
    check(view.kind == *kind && view.id == expected_id);
    std::optional<oriel::Accelerator> accelerator;
    std::string text;
    if (*kind == MenuItemKind::predefined) {
        check(view.predefined != oriel::PredefinedItem::none);
        text = oriel::modules::menus::default_text(view.predefined, "pelmarin");
        accelerator = oriel::modules::menus::default_accelerator(view.predefined);
    } else {
        check(view.predefined == oriel::PredefinedItem::none);
    }
    if (const Json* given = option(options, "text"))
        text = given->get<std::string>();
    check(view.text == text);
    const Json* enabled = option(options, "enabled");
    check(view.enabled == (enabled ? enabled->get<bool>() : true));
    const Json* checked = option(options, "checked");
    check(view.checked == (*kind == MenuItemKind::check && checked && checked->get<bool>()));
    if (const Json* given = option(options, "accelerator")) {
        const auto parsed = oriel::parse_accelerator(given->get<std::string>());
        check(parsed.has_value());
        accelerator = *parsed;
    }
    check(view.accelerator == accelerator);
    const Json* icon = option(options, "icon");
    check(view.icon.has_value() == (icon != nullptr));
    if (view.icon) {
        check(view.icon->width > 0 && view.icon->height > 0 && view.icon->width <= 1024 &&
              view.icon->height <= 1024);
        check(view.icon->rgba.size() == std::size_t{view.icon->width} * view.icon->height * 4);
    }
    const Json* items = option(options, "items");
    if (!is_container(*kind) || !items) {
        check(view.items.empty());
        return;
    }
    // A list of fixtures, or one: by resource id, or as [rid, kind] as the page's classes send
    // them. Each is shown with what it was made with.
    const bool one = !items->is_array() || (items->size() == 2 && (*items)[1].is_string());
    check(view.items.size() == (one ? 1 : items->size()));
    for (const oriel::MenuView& child : view.items)
        check(child.id == "2" || child.id == "3" || child.id == "4");
}

void run(ModuleHarness& h, const Json& args) {
    // 1: an image; 2: an item; 3: a submenu holding 2; 4: a check item.
    check(h.call({"plugin:image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}}).ok);
    check(h.call({"plugin:menu|new", {{"kind", "MenuItem"}, {"options", {{"text", "Item"}}}}}).ok);
    check(h.call({"plugin:menu|new", {{"kind", "Submenu"}, {"options", {{"items", {2}}}}}}).ok);
    check(h.call({"plugin:menu|new", {{"kind", "Check"}, {"options", {{"checked", true}}}}}).ok);

    const Outcome made = h.call({"plugin:menu|new", args});
    check(made.answered);
    if (made.ok) {
        check_made(h, args, made);
        return;
    }
    check(made.value.is_string() && !made.value.get<std::string>().empty());
    // Nothing was kept: the next item gets the next resource id.
    const Outcome next = h.call({"plugin:menu|new", {{"kind", "MenuItem"}}});
    check(next.ok && next.value[0] == fixtures + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Json args = Json::parse(data, data + size, nullptr, false);
    if (args.is_discarded())
        return 0;
    auto table = std::make_shared<oriel::modules::ResourceTable>();
    std::vector<std::unique_ptr<oriel::Module>> modules;
    modules.push_back(oriel::modules::make_image_module(table, nullptr));
    modules.push_back(oriel::modules::make_menu_module(
        table, std::make_shared<oriel::modules::menus::MenuChanges>()));
    modules.push_back(oriel::modules::make_resources_module(table));
    ModuleHarness harness(std::move(modules));
    harness.run([&](ModuleHarness& h) { run(h, args); });
    return 0;
}
