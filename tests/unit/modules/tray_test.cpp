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
        modules.push_back(oriel::modules::make_menu_module(table));
        modules.push_back(
            oriel::modules::make_tray_module(table, listeners, with_tray ? tray : nullptr));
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
        EXPECT_TRUE(icon.has_menu);
        ASSERT_TRUE(icon.callbacks.menu());
        EXPECT_EQ(icon.callbacks.menu()->items[0].id, "mute");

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
        EXPECT_FALSE(icon.has_menu);
        EXPECT_FALSE(icon.callbacks.menu());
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
