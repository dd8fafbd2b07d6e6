#include "module_harness.h"
#include "oriel/core/tray_platform.h"
#include "oriel/headless/headless_tray.h"
#include "oriel/modules/event/event_module.h"
#include "oriel/modules/image/image_module.h"
#include "oriel/modules/menu/menu_module.h"
#include "oriel/modules/resources/resources_module.h"
#include "oriel/modules/tray/tray_module.h"

#include <gtest/gtest.h>

namespace module_test {
namespace {

using oriel::TrayClick;

// The tray module with the modules it works with, over the headless tray.
class TrayModuleTest : public testing::Test {
  protected:
    void run(std::function<void(ModuleHarness&)> body, bool with_tray = true) {
        auto table = std::make_shared<oriel::modules::ResourceTable>();
        auto listeners = std::make_shared<oriel::modules::events::ListenerRegistry>();
        std::vector<std::unique_ptr<oriel::Module>> modules;
        modules.push_back(oriel::modules::make_event_module(listeners));
        modules.push_back(oriel::modules::make_image_module(table, nullptr));
        auto changes = std::make_shared<oriel::modules::menus::MenuChanges>();
        modules.push_back(oriel::modules::make_menu_module(table, changes));
        modules.push_back(oriel::modules::make_tray_module(table, listeners,
                                                           with_tray ? tray : nullptr, changes));
        modules.push_back(oriel::modules::make_resources_module(table));
        ModuleHarness harness(std::move(modules));
        harness.run(body);
    }

    static Outcome call(ModuleHarness& h, const std::string& command, Json args = Json::object()) {
        return h.call({command, std::move(args)});
    }

    static std::string last_script(ModuleHarness& h) {
        auto& view =
            static_cast<oriel::headless::HeadlessWebView&>(*h.window("main").webviews()[0]);
        const auto scripts = view.evaluated_scripts();
        return scripts.empty() ? "" : scripts.back();
    }

    std::shared_ptr<oriel::headless::HeadlessTray> tray =
        std::make_shared<oriel::headless::HeadlessTray>();
};

TEST_F(TrayModuleTest, an_icon_shows_what_the_page_sets_and_goes_when_removed) {
    run([&](ModuleHarness& h) {
        const Outcome made =
            call(h, "plugin:tray|new",
                 {{"options",
                   {{"id", "status"},
                    {"tooltip", "All synced"},
                    {"title", "Notes"},
                    {"icon", {{"width", 1}, {"height", 1}, {"rgba", {1, 2, 3, 4}}}},
                    {"showMenuOnLeftClick", false}}}});
        ASSERT_TRUE(made.ok) << made;
        EXPECT_EQ(made.value[1], "status");
        const auto rid = made.value[0];
        ASSERT_EQ(tray->icons.size(), 1u);
        const auto& icon = *tray->icons[0];
        EXPECT_EQ(icon.id, "status");
        EXPECT_EQ(icon.tooltip, "All synced");
        EXPECT_EQ(icon.title, "Notes");
        EXPECT_EQ(icon.icon->rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));
        EXPECT_FALSE(icon.menu_on_left_click);

        EXPECT_TRUE(call(h, "plugin:tray|set_tooltip", {{"rid", rid}, {"tooltip", "Syncing"}}).ok);
        EXPECT_TRUE(call(h, "plugin:tray|set_title", {{"rid", rid}, {"title", nullptr}}).ok);
        EXPECT_TRUE(call(h, "plugin:tray|set_visible", {{"rid", rid}, {"visible", false}}).ok);
        EXPECT_TRUE(
            call(h, "plugin:tray|set_show_menu_on_left_click", {{"rid", rid}, {"onLeft", true}})
                .ok);
        EXPECT_TRUE(call(h, "plugin:tray|set_icon", {{"rid", rid}, {"icon", nullptr}}).ok);
        EXPECT_EQ(call(h, "plugin:tray|set_icon_as_template", {{"rid", rid}, {"asTemplate", true}}),
                  resolved(nullptr));
        EXPECT_EQ(call(h, "plugin:tray|set_temp_dir_path", {{"rid", rid}, {"path", "/tmp/x"}}),
                  resolved(nullptr));
        EXPECT_EQ(icon.tooltip, "Syncing");
        EXPECT_FALSE(icon.title);
        EXPECT_FALSE(icon.visible);
        EXPECT_TRUE(icon.menu_on_left_click);
        EXPECT_FALSE(icon.icon);

        EXPECT_EQ(call(h, "plugin:tray|get_by_id", {{"id", "status"}}), resolved({rid, "status"}));
        EXPECT_EQ(call(h, "plugin:tray|get_by_id", {{"id", "other"}}), resolved(nullptr));
        EXPECT_EQ(call(h, "plugin:tray|remove_by_id", {{"id", "status"}}), resolved(nullptr));
        EXPECT_TRUE(icon.removed);
        EXPECT_EQ(call(h, "plugin:tray|get_by_id", {{"id", "status"}}), resolved(nullptr));

        // Closing the resource takes the icon away as well.
        const Outcome second = call(h, "plugin:tray|new");
        ASSERT_TRUE(second.ok) << second;
        EXPECT_EQ(second.value[1], "tray-" + std::to_string(second.value[0].get<int>()));
        EXPECT_TRUE(call(h, "plugin:resources|close", {{"rid", second.value[0]}}).ok);
        EXPECT_TRUE(tray->icons[1]->removed);
    });
}

TEST_F(TrayModuleTest, clicks_and_menu_choices_reach_listeners) {
    run([&](ModuleHarness& h) {
        const Outcome listened =
            call(h, "plugin:event|listen",
                 {{"event", "tray"}, {"target", {{"kind", "Any"}}}, {"handler", 5}});
        const Outcome menu_listened =
            call(h, "plugin:event|listen",
                 {{"event", "menu"}, {"target", {{"kind", "Any"}}}, {"handler", 6}});
        ASSERT_TRUE(listened.ok && menu_listened.ok);
        const Outcome mute =
            call(h, "plugin:menu|new",
                 {{"kind", "Check"}, {"options", {{"id", "mute"}, {"text", "Mute"}}}});
        const Outcome menu = call(h, "plugin:menu|new",
                                  {{"kind", "Menu"}, {"options", {{"items", {mute.value[0]}}}}});
        const Outcome made =
            call(h, "plugin:tray|new", {{"options", {{"id", "status"}, {"menu", menu.value[0]}}}});
        ASSERT_TRUE(made.ok) << made;
        auto& icon = *tray->icons[0];
        ASSERT_TRUE(icon.menu);
        EXPECT_EQ(icon.menu->items[0].id, "mute");

        icon.callbacks.clicked({TrayClick::Kind::click, TrayClick::Button::left, {10, 20}});
        const Json click = {{"event", "tray"},
                            {"id", listened.value},
                            {"payload",
                             {{"id", "status"},
                              {"kind", "Click"},
                              {"button", "Left"},
                              {"position", {{"x", 10}, {"y", 20}}}}}};
        EXPECT_EQ(last_script(h),
                  "window.__ORIEL_EVENTS__ && window.__ORIEL_EVENTS__.dispatch(5, " + click.dump() +
                      ");");

        icon.callbacks.menu_activated("mute", true);
        const Json chosen = {{"event", "menu"}, {"id", menu_listened.value}, {"payload", "mute"}};
        EXPECT_EQ(last_script(h),
                  "window.__ORIEL_EVENTS__ && window.__ORIEL_EVENTS__.dispatch(6, " +
                      chosen.dump() + ");");
        EXPECT_EQ(call(h, "plugin:menu|is_checked", {{"rid", mute.value[0]}}), resolved(true));

        EXPECT_TRUE(
            call(h, "plugin:tray|set_menu", {{"rid", made.value[0]}, {"menu", nullptr}}).ok);
        EXPECT_FALSE(icon.menu);
    });
}

TEST_F(TrayModuleTest, the_menu_of_an_icon_follows_every_change_to_its_items) {
    run([&](ModuleHarness& h) {
        const auto make = [&](const std::string& kind, Json options) {
            const Outcome made = call(h, "plugin:menu|new", {{"kind", kind}, {"options", options}});
            EXPECT_TRUE(made.ok) << made;
            return made.value[0];
        };
        const auto mute = make("Check", {{"id", "mute"}, {"text", "Mute"}});
        const auto quit = make("MenuItem", {{"id", "quit"}, {"text", "Quit"}});
        const auto menu = make("Menu", {{"items", {mute, quit}}});
        // The same check item in the window's bar too.
        const auto bar =
            make("Menu", {{"items", {make("Submenu", {{"text", "View"}, {"items", {mute}}})}}});
        ASSERT_TRUE(call(h, "plugin:menu|set_as_window_menu", {{"rid", bar}}).ok);
        const Outcome made = call(h, "plugin:tray|new", {{"options", {{"menu", menu}}}});
        ASSERT_TRUE(made.ok) << made;
        auto& icon = *tray->icons[0];
        const auto shown = [&] {
            std::vector<std::string> texts;
            for (const auto& item : icon.menu->items)
                texts.push_back(item.text + (item.checked ? "+" : ""));
            return texts;
        };
        ASSERT_TRUE(icon.menu);
        EXPECT_EQ(shown(), (std::vector<std::string>{"Mute", "Quit"}));

        struct Step {
            const char* what;
            std::string command;
            Json args;
            std::vector<std::string> shown;
        };
        const auto extra = make("MenuItem", {{"id", "extra"}, {"text", "Extra"}});
        for (const Step& step : {
                 Step{"text", "set_text", {{"rid", quit}, {"text", "Leave"}}, {"Mute", "Leave"}},
                 Step{"checked",
                      "set_checked",
                      {{"rid", mute}, {"checked", true}},
                      {"Mute+", "Leave"}},
                 Step{"appended",
                      "append",
                      {{"rid", menu}, {"items", {extra}}},
                      {"Mute+", "Leave", "Extra"}},
                 Step{"removed", "remove", {{"rid", menu}, {"item", quit}}, {"Mute+", "Extra"}},
             }) {
            EXPECT_TRUE(call(h, "plugin:menu|" + step.command, step.args).ok) << step.what;
            EXPECT_EQ(shown(), step.shown) << step.what;
        }

        // An item outside the icon's menu changes nothing there.
        const int updates = icon.menu_updates;
        EXPECT_TRUE(call(h, "plugin:menu|set_text", {{"rid", quit}, {"text", "Gone"}}).ok);
        EXPECT_EQ(icon.menu_updates, updates);

        // The user unticks the item in the tray: the icon and the window's bar show it.
        icon.callbacks.menu_activated("mute", false);
        EXPECT_EQ(shown(), (std::vector<std::string>{"Mute", "Extra"}));
        EXPECT_FALSE(h.window("main").menu_bar->items[0].items[0].checked);
        EXPECT_EQ(call(h, "plugin:menu|is_checked", {{"rid", mute}}), resolved(false));
        // And the other way round: ticked in the window's bar, it shows ticked in the tray.
        oriel::WindowEvent chosen{oriel::WindowEvent::Kind::menu_activated};
        chosen.item_id = "mute";
        chosen.checked = true;
        h.window("main").report(chosen);
        EXPECT_EQ(shown(), (std::vector<std::string>{"Mute+", "Extra"}));
    });
}

TEST_F(TrayModuleTest, the_wheel_over_an_icon_reaches_listeners) {
    run([&](ModuleHarness& h) {
        const Outcome listened =
            call(h, "plugin:event|listen",
                 {{"event", "tray"}, {"target", {{"kind", "Any"}}}, {"handler", 5}});
        ASSERT_TRUE(listened.ok);
        ASSERT_TRUE(call(h, "plugin:tray|new", {{"options", {{"id", "status"}}}}).ok);
        using Orientation = oriel::TrayScroll::Orientation;
        for (const auto& [scroll, payload] : std::vector<std::pair<oriel::TrayScroll, Json>>{
                 {{-120, Orientation::vertical},
                  {{"id", "status"},
                   {"kind", "Scroll"},
                   {"delta", -120},
                   {"orientation", "Vertical"}}},
                 {{3, Orientation::horizontal},
                  {{"id", "status"},
                   {"kind", "Scroll"},
                   {"delta", 3},
                   {"orientation", "Horizontal"}}},
             }) {
            tray->icons[0]->callbacks.scrolled(scroll);
            const Json event = {{"event", "tray"}, {"id", listened.value}, {"payload", payload}};
            EXPECT_EQ(last_script(h),
                      "window.__ORIEL_EVENTS__ && window.__ORIEL_EVENTS__.dispatch(5, " +
                          event.dump() + ");");
        }
    });
}

struct RefusedTrayCall {
    const char* name;
    std::string command;
    Json args;
    std::string error;
};

class RefusedTrayCalls : public TrayModuleTest,
                         public testing::WithParamInterface<RefusedTrayCall> {};

TEST_P(RefusedTrayCalls, answer_with_a_clear_text) {
    run([&](ModuleHarness& h) {
        // Resource 1 is a menu item, 2 a tray icon.
        ASSERT_TRUE(call(h, "plugin:menu|new", {{"kind", "MenuItem"}}).ok);
        ASSERT_TRUE(call(h, "plugin:tray|new").ok);
        EXPECT_EQ(call(h, "plugin:tray|" + GetParam().command, GetParam().args),
                  rejected(GetParam().error));
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTrayCalls,
    testing::Values(
        RefusedTrayCall{"tooltip_not_text",
                        "new",
                        {{"options", {{"tooltip", 3}}}},
                        "tray option `tooltip` must be a string"},
        RefusedTrayCall{
            "options_not_object", "new", {{"options", "x"}}, "tray options must be an object"},
        RefusedTrayCall{"menu_is_an_item",
                        "new",
                        {{"options", {{"menu", 1}}}},
                        "resource id 1 is not a menu or submenu"},
        RefusedTrayCall{
            "menu_unknown", "set_menu", {{"rid", 2}, {"menu", 9}}, "resource id 9 not found"},
        RefusedTrayCall{
            "not_a_tray", "set_title", {{"rid", 1}, {"title", "x"}}, "resource id 1 not found"},
        RefusedTrayCall{"visible_not_flag",
                        "set_visible",
                        {{"rid", 2}, {"visible", "yes"}},
                        "`visible` must be a boolean"},
        RefusedTrayCall{"icon_not_image",
                        "set_icon",
                        {{"rid", 2}, {"icon", 1}},
                        "resource id 1 is not an image"}),
    [](const testing::TestParamInfo<RefusedTrayCall>& info) {
        return std::string(info.param.name);
    });

TEST_F(TrayModuleTest, without_a_tray_making_an_icon_fails) {
    run(
        [&](ModuleHarness& h) {
            EXPECT_EQ(call(h, "plugin:tray|new"),
                      rejected("tray icons are not available on this platform"));
        },
        false);
}

} // namespace
} // namespace module_test
