#include "module_harness.h"
#include "oriel/core/menu_model.h"
#include "oriel/core/window_control.h"
#include "oriel/modules/event/event_module.h"
#include "oriel/modules/image/image_module.h"
#include "oriel/modules/menu/menu_items.h"
#include "oriel/modules/menu/menu_module.h"
#include "oriel/modules/resources/resources_module.h"

#include <gtest/gtest.h>

namespace module_test {
namespace {

using oriel::Accelerator;
using oriel::MenuItemKind;
using oriel::MenuView;
using oriel::PredefinedItem;
using oriel::WindowEvent;

struct AcceleratorCase {
    const char* name;
    const char* text;
    // The canonical form of a good one, or the failure text of a bad one.
    const char* expected;
    bool ok;
};

class Accelerators : public testing::TestWithParam<AcceleratorCase> {};

TEST_P(Accelerators, parse) {
    const AcceleratorCase& c = GetParam();
    auto parsed = oriel::parse_accelerator(c.text);
    ASSERT_EQ(bool(parsed), c.ok) << (parsed ? oriel::to_string(*parsed) : parsed.error().message);
    if (c.ok)
        EXPECT_EQ(oriel::to_string(*parsed), c.expected);
    else
        EXPECT_EQ(parsed.error().message, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Accelerators,
    testing::Values(
        AcceleratorCase{"primary_shift_letter", "CmdOrCtrl+Shift+S", "Ctrl+Shift+S", true},
        AcceleratorCase{"any_case", "cmdorctrl+shift+s", "Ctrl+Shift+S", true},
        AcceleratorCase{"spelled_out", "CommandOrControl+Alt+F4", "Ctrl+Alt+F4", true},
        AcceleratorCase{"option_is_alt", "Option+Enter", "Alt+Enter", true},
        AcceleratorCase{"super_aliases", "Super+Meta",
                        "accelerator \"Super+Meta\" names the modifier \"Meta\" twice", false},
        AcceleratorCase{"plain_key", "F11", "F11", true},
        AcceleratorCase{"digit", "Ctrl+1", "Ctrl+1", true},
        AcceleratorCase{"named_alias", "Ctrl+Esc", "Ctrl+Escape", true},
        AcceleratorCase{"mark", "Ctrl+=", "Ctrl+Equal", true},
        AcceleratorCase{"plus_key", "Ctrl++", "Ctrl+Plus", true},
        AcceleratorCase{"spaces", "Ctrl + Q", "Ctrl+Q", true},
        AcceleratorCase{"empty", "", "accelerator is empty", false},
        AcceleratorCase{"only_modifiers", "Ctrl+Shift", "accelerator \"Ctrl+Shift\" has no key",
                        false},
        AcceleratorCase{"unknown_key", "Ctrl+Foo",
                        "accelerator \"Ctrl+Foo\" has an unknown key \"Foo\"", false},
        AcceleratorCase{"two_keys", "Ctrl+A+B", "accelerator \"Ctrl+A+B\" has more than one key",
                        false},
        AcceleratorCase{"repeated_modifier", "Ctrl+Control+S",
                        "accelerator \"Ctrl+Control+S\" names the modifier \"Control\" twice",
                        false},
        AcceleratorCase{"empty_part", "Ctrl++S", "accelerator \"Ctrl++S\" has an empty part",
                        false},
        AcceleratorCase{"leading_plus", "+S", "accelerator \"+S\" has an empty part", false},
        AcceleratorCase{"modifier_after_key", "S+Ctrl",
                        "accelerator \"S+Ctrl\" has a modifier after its key", false},
        AcceleratorCase{"function_key_range", "F25",
                        "accelerator \"F25\" has an unknown key \"F25\"", false},
        AcceleratorCase{"function_key_zero", "F0", "accelerator \"F0\" has an unknown key \"F0\"",
                        false}),
    [](const testing::TestParamInfo<AcceleratorCase>& info) {
        return std::string(info.param.name);
    });

TEST(PredefinedItems, names_and_defaults) {
    using oriel::modules::menus::parse_predefined;
    EXPECT_EQ(parse_predefined("SelectAll")->item, PredefinedItem::select_all);
    EXPECT_EQ(parse_predefined("CloseWindow")->item, PredefinedItem::close_window);
    auto about = parse_predefined({{"About", {{"name", "Notes"}, {"version", "2.0"}}}});
    ASSERT_TRUE(about);
    EXPECT_EQ(about->item, PredefinedItem::about);
    EXPECT_EQ(about->about->name, "Notes");
    for (const Json& bad : {Json("copy"), Json(3), Json({{"About", 3}}), Json::object()})
        EXPECT_FALSE(parse_predefined(bad)) << bad;
    EXPECT_EQ(parse_predefined("Bold").error().message,
              "unknown predefined menu item \"Bold\"; expected one of Separator, Copy, Cut, Paste, "
              "SelectAll, Undo, Redo, Minimize, Maximize, Fullscreen, Hide, CloseWindow, Quit, "
              "About");
    EXPECT_EQ(oriel::modules::menus::default_text(PredefinedItem::quit, "Notes"), "Quit Notes");
    EXPECT_EQ(oriel::to_string(*oriel::modules::menus::default_accelerator(PredefinedItem::redo)),
              "Ctrl+Shift+Z");
}

// The menu module with the modules it works with, on two headless windows.
class MenuModuleTest : public testing::Test {
  protected:
    void run(std::function<void(ModuleHarness&)> body) {
        auto table = std::make_shared<oriel::modules::ResourceTable>();
        std::vector<std::unique_ptr<oriel::Module>> modules;
        modules.push_back(oriel::modules::make_event_module());
        modules.push_back(oriel::modules::make_image_module(table, nullptr));
        modules.push_back(oriel::modules::make_menu_module(
            table, std::make_shared<oriel::modules::menus::MenuChanges>()));
        modules.push_back(oriel::modules::make_resources_module(table));
        oriel::WindowSpec second = ModuleHarness::main_window();
        second.label = "second";
        ModuleHarness harness(std::move(modules), {ModuleHarness::main_window(), second});
        harness.run(body);
    }

    static Outcome menu(ModuleHarness& h, const std::string& command, Json args = Json::object(),
                        std::string window = "main") {
        CallSpec request{"plugin:menu|" + command, std::move(args)};
        request.window = std::move(window);
        return h.call(request);
    }

    // Makes an item and returns its resource id.
    static std::uint32_t make(ModuleHarness& h, const std::string& kind, Json options) {
        const Outcome made = menu(h, "new", {{"kind", kind}, {"options", std::move(options)}});
        EXPECT_TRUE(made.ok) << made;
        return made.ok ? made.value[0].get<std::uint32_t>() : 0;
    }

    static std::vector<std::string> ids(const Outcome& items) {
        std::vector<std::string> out;
        for (const Json& item : items.value)
            out.push_back(item["id"].get<std::string>());
        return out;
    }
};

TEST_F(MenuModuleTest, items_go_in_at_their_places_and_come_out_again) {
    run([&](ModuleHarness& h) {
        const auto open = make(h, "MenuItem", {{"id", "open"}, {"text", "Open"}});
        const auto save = make(h, "MenuItem", {{"id", "save"}, {"text", "Save"}});
        const auto wrap = make(h, "Check", {{"id", "wrap"}, {"text", "Wrap"}, {"checked", true}});
        const auto file = make(h, "Submenu", {{"id", "file"}, {"text", "File"}, {"items", {open}}});
        const auto bar = make(h, "Menu", {{"id", "bar"}, {"items", {file}}});

        EXPECT_TRUE(menu(h, "append", {{"rid", file}, {"items", {save}}}).ok);
        EXPECT_TRUE(menu(h, "prepend", {{"rid", file}, {"items", {wrap}}}).ok);
        const auto sep = make(h, "Predefined", {{"item", "Separator"}});
        EXPECT_TRUE(menu(h, "insert", {{"rid", file}, {"items", {sep}}, {"position", 1}}).ok);
        const std::string sep_id = std::to_string(sep);
        EXPECT_EQ(ids(menu(h, "items", {{"rid", file}})),
                  (std::vector<std::string>{"wrap", sep_id, "open", "save"}));

        EXPECT_EQ(menu(h, "get", {{"rid", bar}, {"id", "save"}}),
                  resolved({{"rid", save}, {"id", "save"}, {"kind", "MenuItem"}}));
        EXPECT_EQ(menu(h, "get", {{"rid", bar}, {"id", "nothing"}}), resolved(nullptr));

        EXPECT_EQ(menu(h, "remove_at", {{"rid", file}, {"position", 1}}),
                  resolved({{"rid", sep}, {"id", sep_id}, {"kind", "Predefined"}}));
        EXPECT_EQ(menu(h, "remove_at", {{"rid", file}, {"position", 9}}), resolved(nullptr));
        EXPECT_TRUE(menu(h, "remove", {{"rid", file}, {"item", {wrap, "Check"}}}).ok);
        EXPECT_EQ(ids(menu(h, "items", {{"rid", file}})),
                  (std::vector<std::string>{"open", "save"}));
        EXPECT_EQ(menu(h, "remove", {{"rid", file}, {"item", {wrap, "Check"}}}),
                  rejected("resource id " + std::to_string(wrap) + " is not an item of this menu"));
    });
}

TEST_F(MenuModuleTest, item_state_reads_back_and_shows_in_the_bar) {
    run([&](ModuleHarness& h) {
        const auto save = make(h, "MenuItem", {{"id", "save"}, {"text", "Save"}});
        const auto wrap = make(h, "Check", {{"id", "wrap"}, {"text", "Wrap"}});
        const auto file = make(h, "Submenu", {{"text", "File"}, {"items", {save, wrap}}});
        const auto bar = make(h, "Menu", {{"items", {file}}});
        EXPECT_EQ(menu(h, "set_as_window_menu", {{"rid", bar}}), resolved(nullptr));

        EXPECT_TRUE(menu(h, "set_text", {{"rid", save}, {"text", "Save As"}}).ok);
        EXPECT_TRUE(menu(h, "set_enabled", {{"rid", save}, {"enabled", false}}).ok);
        EXPECT_TRUE(menu(h, "set_checked", {{"rid", wrap}, {"checked", true}}).ok);
        EXPECT_TRUE(
            menu(h, "set_accelerator", {{"rid", save}, {"accelerator", "CmdOrCtrl+Shift+S"}}).ok);
        EXPECT_EQ(menu(h, "text", {{"rid", save}}), resolved("Save As"));
        EXPECT_EQ(menu(h, "is_enabled", {{"rid", save}}), resolved(false));
        EXPECT_EQ(menu(h, "is_checked", {{"rid", wrap}}), resolved(true));

        const auto& shown = h.window("main").menu_bar;
        ASSERT_TRUE(shown);
        ASSERT_EQ(shown->items.size(), 1u);
        const MenuView& shown_save = shown->items[0].items[0];
        EXPECT_EQ(shown_save.text, "Save As");
        EXPECT_FALSE(shown_save.enabled);
        EXPECT_EQ(shown_save.accelerator, (Accelerator{true, true, false, false, "S"}));
        EXPECT_TRUE(shown->items[0].items[1].checked);
        // The other window has no bar of its own.
        EXPECT_FALSE(h.window("second").menu_bar);

        // A change that leaves the bar as it is does not build it again.
        const auto builds = std::count(h.window("main").requests.begin(),
                                       h.window("main").requests.end(), "menu bar");
        EXPECT_TRUE(menu(h, "set_text", {{"rid", save}, {"text", "Save As"}}).ok);
        EXPECT_EQ(std::count(h.window("main").requests.begin(), h.window("main").requests.end(),
                             "menu bar"),
                  builds);
    });
}

TEST_F(MenuModuleTest, choosing_an_item_reaches_listeners_and_a_check_item_keeps_its_state) {
    run([&](ModuleHarness& h) {
        const Outcome listened =
            h.call({"plugin:event|listen",
                    {{"event", "menu"}, {"target", {{"kind", "Any"}}}, {"handler", 7}}});
        ASSERT_TRUE(listened.ok) << listened;
        const auto wrap = make(h, "Check", {{"id", "wrap"}, {"text", "Wrap"}});
        const auto view = make(h, "Submenu", {{"text", "View"}, {"items", {wrap}}});
        const auto bar = make(h, "Menu", {{"items", {view}}});
        ASSERT_TRUE(menu(h, "set_as_window_menu", {{"rid", bar}}).ok);

        WindowEvent chosen{WindowEvent::Kind::menu_activated};
        chosen.item_id = "wrap";
        chosen.checked = true;
        h.window("main").report(chosen);
        EXPECT_EQ(menu(h, "is_checked", {{"rid", wrap}}), resolved(true));
        auto& webview =
            static_cast<oriel::headless::HeadlessWebView&>(*h.window("main").webviews()[0]);
        const Json message = {{"event", "menu"}, {"id", listened.value}, {"payload", "wrap"}};
        EXPECT_EQ(webview.evaluated_scripts().back(),
                  "window.__ORIEL_EVENTS__ && window.__ORIEL_EVENTS__.dispatch(7, " +
                      message.dump() + ");");
    });
}

TEST_F(MenuModuleTest, app_menu_shows_in_every_window_and_popups_open_where_asked) {
    run([&](ModuleHarness& h) {
        const auto bar = menu(h, "create_default");
        ASSERT_TRUE(bar.ok) << bar;
        const auto rid = bar.value[0].get<std::uint32_t>();
        EXPECT_EQ(menu(h, "set_as_app_menu", {{"rid", rid}}), resolved(nullptr));
        for (const char* window : {"main", "second"}) {
            const auto& shown = h.window(window).menu_bar;
            ASSERT_TRUE(shown) << window;
            ASSERT_EQ(shown->items.size(), 3u);
            EXPECT_EQ(shown->items[1].text, "Edit");
            EXPECT_EQ(shown->items[1].items[4].predefined, PredefinedItem::copy);
            EXPECT_EQ(shown->items[2].items.back().predefined, PredefinedItem::close_window);
        }
        // The default bar's items are the page's to change like any other.
        const Outcome edit = menu(h, "items", {{"rid", rid}});
        EXPECT_EQ(edit.value[1]["kind"], "Submenu");

        const auto item = make(h, "MenuItem", {{"id", "rename"}, {"text", "Rename"}});
        const auto context = make(h, "Menu", {{"items", {item}}});
        EXPECT_EQ(menu(h, "popup", {{"rid", context}, {"at", {{"x", 12}, {"y", 34}}}}),
                  resolved(nullptr));
        EXPECT_EQ(h.window("main").popup_at, (oriel::PhysicalPosition{12, 34}));
        EXPECT_EQ(h.window("main").popup->items[0].id, "rename");
        EXPECT_EQ(menu(h, "popup", {{"rid", context}, {"window", "second"}}), resolved(nullptr));
        EXPECT_FALSE(h.window("second").popup_at);
        EXPECT_EQ(menu(h, "set_as_help_menu_for_nsapp", {{"rid", context}}), resolved(nullptr));
        EXPECT_EQ(menu(h, "set_as_windows_menu_for_nsapp", {{"rid", context}}), resolved(nullptr));
    });
}

TEST_F(MenuModuleTest, icons_come_from_images_or_pixels) {
    run([&](ModuleHarness& h) {
        const Outcome image =
            h.call({"plugin:image|new",
                    {{"rgba", std::vector<int>(2 * 2 * 4, 200)}, {"width", 2}, {"height", 2}}});
        ASSERT_TRUE(image.ok) << image;
        const auto icon = make(h, "Icon", {{"text", "Star"}, {"icon", image.value}});
        const auto bar = make(h, "Menu", {{"items", {icon}}});
        ASSERT_TRUE(menu(h, "set_as_window_menu", {{"rid", bar}}).ok);
        EXPECT_EQ(h.window("main").menu_bar->items[0].icon->width, 2u);
        EXPECT_TRUE(
            menu(h, "set_icon",
                 {{"rid", icon}, {"icon", {{"width", 1}, {"height", 1}, {"rgba", {1, 2, 3, 4}}}}})
                .ok);
        EXPECT_EQ(h.window("main").menu_bar->items[0].icon->rgba,
                  (std::vector<std::uint8_t>{1, 2, 3, 4}));
        EXPECT_TRUE(menu(h, "set_icon", {{"rid", icon}, {"icon", nullptr}}).ok);
        EXPECT_FALSE(h.window("main").menu_bar->items[0].icon);
    });
}

struct RefusedMenuCall {
    const char* name;
    // Made first: a submenu (rid 1) holding a normal item (rid 2), a check item (rid 3) and a
    // menu (rid 4) holding the submenu.
    Json call;
    std::string error;
};

class RefusedMenuCalls : public MenuModuleTest,
                         public testing::WithParamInterface<RefusedMenuCall> {};

TEST_P(RefusedMenuCalls, answer_with_a_clear_text) {
    run([&](ModuleHarness& h) {
        const auto item = make(h, "MenuItem", {{"text", "Item"}});
        const auto check = make(h, "Check", {{"text", "Check"}});
        const auto sub = make(h, "Submenu", {{"text", "Sub"}, {"items", {item}}});
        const auto bar = make(h, "Menu", {{"items", {sub}}});
        ASSERT_EQ((std::vector<std::uint32_t>{item, check, sub, bar}),
                  (std::vector<std::uint32_t>{1, 2, 3, 4}));
        Json args = GetParam().call;
        const std::string command = args["command"];
        args.erase("command");
        EXPECT_EQ(menu(h, command, args), rejected(GetParam().error));
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedMenuCalls,
    testing::Values(
        RefusedMenuCall{"unknown_kind",
                        {{"command", "new"}, {"kind", "Radio"}},
                        "unknown menu item kind \"Radio\"; expected Menu, Submenu, MenuItem, "
                        "Check, Icon or Predefined"},
        RefusedMenuCall{"bad_accelerator",
                        {{"command", "new"},
                         {"kind", "MenuItem"},
                         {"options", {{"accelerator", "Ctrl+Shift"}}}},
                        "accelerator \"Ctrl+Shift\" has no key"},
        RefusedMenuCall{"set_bad_accelerator",
                        {{"command", "set_accelerator"}, {"rid", 1}, {"accelerator", "Hyper+K"}},
                        "accelerator \"Hyper+K\" has an unknown key \"Hyper\""},
        RefusedMenuCall{"text_not_string",
                        {{"command", "new"}, {"kind", "MenuItem"}, {"options", {{"text", 5}}}},
                        "menu item option `text` must be a string"},
        RefusedMenuCall{"predefined_without_item",
                        {{"command", "new"}, {"kind", "Predefined"}},
                        "a predefined menu item needs `item`"},
        RefusedMenuCall{
            "unknown_rid", {{"command", "text"}, {"rid", 99}}, "resource id 99 not found"},
        RefusedMenuCall{"append_to_item",
                        {{"command", "append"}, {"rid", 1}, {"items", {2}}},
                        "resource id 1 is a MenuItem, not a menu or submenu"},
        RefusedMenuCall{"check_state_of_item",
                        {{"command", "set_checked"}, {"rid", 1}, {"checked", true}},
                        "resource id 1 is a MenuItem, which has no checked state"},
        RefusedMenuCall{"text_of_menu",
                        {{"command", "text"}, {"rid", 4}},
                        "resource id 4 is a Menu, which has no text"},
        RefusedMenuCall{"icon_of_item",
                        {{"command", "set_icon"}, {"rid", 1}, {"icon", nullptr}},
                        "resource id 1 is a MenuItem, which has no icon"},
        RefusedMenuCall{"submenu_in_itself",
                        {{"command", "append"}, {"rid", 3}, {"items", {3}}},
                        "a submenu cannot be placed inside itself"},
        RefusedMenuCall{"menu_as_item",
                        {{"command", "append"}, {"rid", 3}, {"items", {4}}},
                        "a menu cannot be an item of another menu; use a submenu"},
        RefusedMenuCall{"past_the_end",
                        {{"command", "insert"}, {"rid", 3}, {"items", {2}}, {"position", 5}},
                        "position 5 is past the end of a menu of 1 items"},
        RefusedMenuCall{"submenu_as_bar",
                        {{"command", "set_as_window_menu"}, {"rid", 3}},
                        "resource id 3 is a Submenu, which has no place as a menu bar"},
        RefusedMenuCall{"bar_for_unknown_window",
                        {{"command", "set_as_window_menu"}, {"rid", 4}, {"window", "nope"}},
                        "window not found"},
        RefusedMenuCall{"popup_bad_position",
                        {{"command", "popup"}, {"rid", 4}, {"at", {1, 2}}},
                        "`at` must be {x, y}"},
        RefusedMenuCall{"icon_not_image",
                        {{"command", "new"}, {"kind", "Icon"}, {"options", {{"icon", 1}}}},
                        "resource id 1 is not an image"},
        RefusedMenuCall{"icon_short_pixels",
                        {{"command", "new"},
                         {"kind", "Icon"},
                         {"options", {{"icon", {{"width", 2}, {"height", 2}, {"rgba", {1}}}}}}},
                        "an icon must be an image's resource id, or {width, height, rgba} with "
                        "width * height * 4 bytes of RGBA, and at most 1024 pixels a side"}),
    [](const testing::TestParamInfo<RefusedMenuCall>& info) {
        return std::string(info.param.name);
    });

TEST_F(MenuModuleTest, items_belong_to_the_window_that_made_them) {
    run([&](ModuleHarness& h) {
        const auto item = make(h, "MenuItem", {{"text", "Mine"}});
        EXPECT_EQ(menu(h, "text", {{"rid", item}}, "second"),
                  rejected("resource id " + std::to_string(item) + " not found"));
        EXPECT_TRUE(h.call({"plugin:resources|close", {{"rid", item}}}).ok);
        EXPECT_EQ(menu(h, "text", {{"rid", item}}),
                  rejected("resource id " + std::to_string(item) + " not found"));
    });
}

} // namespace
} // namespace module_test
