#include "module_harness.h"
#include "oriel/modules/webview/webview_module.h"
#include "oriel/modules/window/window_module.h"

#include <gtest/gtest.h>

namespace module_test {
namespace {

using oriel::Monitor;

Monitor monitor(std::string name, std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h,
                double scale = 1) {
    Monitor m;
    m.name = std::move(name);
    m.position = {x, y};
    m.size = {w, h};
    m.scale_factor = scale;
    m.work_position = {x, y + 30};
    m.work_size = {w, h - 30};
    return m;
}

const Json left_monitor = {
    {"name", "left"},
    {"size", {{"width", 1920}, {"height", 1080}}},
    {"position", {{"x", 0}, {"y", 0}}},
    {"scale_factor", 1.0},
    {"work_area",
     {{"position", {{"x", 0}, {"y", 30}}}, {"size", {{"width", 1920}, {"height", 1050}}}}}};
const Json right_monitor = {
    {"name", "right"},
    {"size", {{"width", 2560}, {"height", 1440}}},
    {"position", {{"x", 1920}, {"y", 0}}},
    {"scale_factor", 2.0},
    {"work_area",
     {{"position", {{"x", 1920}, {"y", 30}}}, {"size", {{"width", 2560}, {"height", 1410}}}}}};

// Two windows, "main" with facts a test can recognise and "second" with its defaults.
std::vector<oriel::WindowSpec> two_windows() {
    oriel::WindowSpec second = ModuleHarness::main_window();
    second.label = "second";
    second.title = "Second";
    second.resizable = false;
    second.width = 300;
    second.height = 200;
    return {ModuleHarness::main_window(), second};
}

void shape_main(oriel::headless::HeadlessWindow& main) {
    auto& f = main.facts;
    f.inner_size = {600, 700};
    f.outer_size = {610, 737};
    f.inner_position = {105, 132};
    f.outer_position = {100, 100};
    f.scale_factor = 1;
    f.state.focused = true;
    f.state.always_on_top = true;
    f.theme = oriel::Theme::dark;
    f.monitors = {monitor("left", 0, 0, 1920, 1080), monitor("right", 1920, 0, 2560, 1440, 2)};
    f.current_monitor = 0;
    f.primary_monitor = 1;
    f.cursor = {-5, 17};
    f.webview_position = {0, 0};
    f.webview_size = {600, 700};
}

struct CallCase {
    const char* name;
    CallSpec call;
    Outcome expected;
};

class WindowAndWebviewCommands : public testing::TestWithParam<CallCase> {};

TEST_P(WindowAndWebviewCommands, answer) {
    std::vector<std::unique_ptr<oriel::Module>> modules;
    modules.push_back(oriel::modules::make_window_module());
    modules.push_back(oriel::modules::make_webview_module());
    ModuleHarness harness(std::move(modules), two_windows());
    Outcome outcome;
    harness.run([&](ModuleHarness& h) {
        shape_main(h.window("main"));
        outcome = h.call(GetParam().call);
    });
    EXPECT_EQ(outcome, GetParam().expected);
}

std::string invalid(const std::string& key, const std::string& command, const std::string& reason) {
    return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

const Json none = Json::object();
CallSpec window_call(std::string command, Json args = Json::object()) {
    return {"plugin:window|" + std::move(command), std::move(args)};
}
CallSpec webview_call(std::string command, Json args = Json::object()) {
    return {"plugin:webview|" + std::move(command), std::move(args)};
}

INSTANTIATE_TEST_SUITE_P(
    Window, WindowAndWebviewCommands,
    testing::Values(
        CallCase{"title", window_call("title"), resolved("Main window")},
        CallCase{"inner_size", window_call("inner_size"),
                 resolved({{"width", 600}, {"height", 700}})},
        CallCase{"outer_size", window_call("outer_size"),
                 resolved({{"width", 610}, {"height", 737}})},
        CallCase{"inner_position", window_call("inner_position"),
                 resolved({{"x", 105}, {"y", 132}})},
        CallCase{"outer_position", window_call("outer_position"),
                 resolved({{"x", 100}, {"y", 100}})},
        CallCase{"scale_factor", window_call("scale_factor"), resolved(1.0)},
        CallCase{"is_focused", window_call("is_focused"), resolved(true)},
        CallCase{"is_always_on_top", window_call("is_always_on_top"), resolved(true)},
        CallCase{"is_maximized", window_call("is_maximized"), resolved(false)},
        CallCase{"is_fullscreen", window_call("is_fullscreen"), resolved(false)},
        CallCase{"is_minimized", window_call("is_minimized"), resolved(false)},
        CallCase{"is_decorated", window_call("is_decorated"), resolved(true)},
        CallCase{"is_resizable", window_call("is_resizable"), resolved(true)},
        CallCase{"is_maximizable", window_call("is_maximizable"), resolved(true)},
        CallCase{"is_minimizable", window_call("is_minimizable"), resolved(true)},
        CallCase{"is_closable", window_call("is_closable"), resolved(true)},
        CallCase{"is_visible", window_call("is_visible"), resolved(true)},
        CallCase{"is_enabled", window_call("is_enabled"), resolved(true)},
        CallCase{"theme", window_call("theme"), resolved("dark")},
        CallCase{"current_monitor", window_call("current_monitor"), resolved(left_monitor)},
        CallCase{"primary_monitor", window_call("primary_monitor"), resolved(right_monitor)},
        CallCase{"no_primary_monitor", window_call("primary_monitor", {{"label", "second"}}),
                 resolved(nullptr)},
        CallCase{"available_monitors", window_call("available_monitors"),
                 resolved({left_monitor, right_monitor})},
        CallCase{"monitor_from_point",
                 window_call("monitor_from_point", {{"x", 2000}, {"y", 10.5}}),
                 resolved(right_monitor)},
        CallCase{"monitor_from_point_edge",
                 window_call("monitor_from_point", {{"x", 1920}, {"y", 0}}),
                 resolved(right_monitor)},
        CallCase{"monitor_from_point_outside",
                 window_call("monitor_from_point", {{"x", -1}, {"y", 0}}), resolved(nullptr)},
        CallCase{"monitor_from_point_no_y", window_call("monitor_from_point", {{"x", 1}}),
                 rejected(invalid("y", "monitor_from_point",
                                  "command monitor_from_point missing required key y"))},
        CallCase{"monitor_from_point_text_x",
                 window_call("monitor_from_point", {{"x", "1"}, {"y", 0}}),
                 rejected(invalid("x", "monitor_from_point",
                                  "invalid type: string \"1\", expected f64"))},
        CallCase{"cursor_position", window_call("cursor_position"),
                 resolved({{"x", -5}, {"y", 17}})},
        CallCase{"get_all_windows", window_call("get_all_windows"), resolved({"main", "second"})},
        CallCase{"label_names_another_window", window_call("title", {{"label", "second"}}),
                 resolved("Second")},
        CallCase{"label_from_another_window",
                 {"plugin:window|title", {{"label", "main"}}, "second"},
                 resolved("Main window")},
        CallCase{
            "caller_is_the_default", {"plugin:window|title", none, "second"}, resolved("Second")},
        CallCase{"unknown_label", window_call("title", {{"label", "nope"}}),
                 rejected("window not found")},
        CallCase{"label_not_text", window_call("is_visible", {{"label", 1}}),
                 rejected(invalid("label", "is_visible",
                                  "invalid type: integer `1`, expected a borrowed string"))},
        CallCase{"not_granted_command_unknown", window_call("set_title", {{"title", "x"}}),
                 rejected("Command set_title not found")}),
    [](const testing::TestParamInfo<CallCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Webview, WindowAndWebviewCommands,
    testing::Values(
        CallCase{"get_all_webviews", webview_call("get_all_webviews"),
                 resolved({{{"label", "main"}, {"windowLabel", "main"}},
                           {{"label", "second"}, {"windowLabel", "second"}}})},
        CallCase{"webview_position", webview_call("webview_position"),
                 resolved({{"x", 0}, {"y", 0}})},
        CallCase{"webview_size", webview_call("webview_size"),
                 resolved({{"width", 600}, {"height", 700}})},
        CallCase{"webview_size_of_another", webview_call("webview_size", {{"label", "second"}}),
                 resolved({{"width", 300}, {"height", 200}})},
        CallCase{"unknown_webview", webview_call("webview_size", {{"label", "nope"}}),
                 rejected("webview not found")},
        CallCase{"toggle_devtools", webview_call("internal_toggle_devtools"), resolved(nullptr)}),
    [](const testing::TestParamInfo<CallCase>& info) { return std::string(info.param.name); });

TEST(WindowModule, toggle_maximize_maximizes_and_restores_a_resizable_window_only) {
    std::vector<std::unique_ptr<oriel::Module>> modules;
    modules.push_back(oriel::modules::make_window_module());
    ModuleHarness harness(std::move(modules), two_windows());
    harness.run([&](ModuleHarness& h) {
        const CallSpec toggle = window_call("internal_toggle_maximize");
        EXPECT_EQ(h.call(toggle), resolved(nullptr));
        EXPECT_EQ(h.call(window_call("is_maximized")), resolved(true));
        EXPECT_EQ(h.call(toggle), resolved(nullptr));
        EXPECT_EQ(h.call(window_call("is_maximized")), resolved(false));
        EXPECT_EQ(h.window("main").requests, (std::vector<std::string>{"maximize", "unmaximize"}));

        EXPECT_EQ(h.call(window_call("internal_toggle_maximize", {{"label", "second"}})),
                  resolved(nullptr));
        EXPECT_TRUE(h.window("second").requests.empty());
    });
}

TEST(WebviewModule, devtools_open_only_where_the_window_allows_them) {
    std::vector<std::unique_ptr<oriel::Module>> modules;
    modules.push_back(oriel::modules::make_webview_module());
    ModuleHarness harness(std::move(modules));
    harness.run([&](ModuleHarness& h) {
        const CallSpec toggle = webview_call("internal_toggle_devtools");
        EXPECT_EQ(h.call(toggle), resolved(nullptr));
        EXPECT_TRUE(h.window("main").requests.empty());
        h.window("main").facts.devtools_allowed = true;
        EXPECT_EQ(h.call(toggle), resolved(nullptr));
        EXPECT_EQ(h.window("main").requests, (std::vector<std::string>{"toggle devtools"}));
    });
}

TEST(WindowModule, monitor_at_uses_half_open_areas) {
    const std::vector<Monitor> monitors = {monitor("a", 0, 0, 100, 100),
                                           monitor("b", 100, 0, 100, 100)};
    EXPECT_EQ(oriel::modules::monitor_at(monitors, 99.9, 99.9)->name, "a");
    EXPECT_EQ(oriel::modules::monitor_at(monitors, 100, 0)->name, "b");
    EXPECT_FALSE(oriel::modules::monitor_at(monitors, 200, 0));
    EXPECT_FALSE(oriel::modules::monitor_at(monitors, 50, 100));
    EXPECT_FALSE(oriel::modules::monitor_at({}, 0, 0));
}

} // namespace
} // namespace module_test
