#include "descriptor/access/access_table.h"

#include <gtest/gtest.h>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using oriel::CallOrigin;

struct ModuleCommands {
    std::string module;
    std::vector<std::string> granted;
    std::vector<std::string> not_granted;
};

// What the application's grant gives the main window's local pages, and what the catalogue
// knows but the grant leaves out.
const std::vector<ModuleCommands> expected_modules = {
    {"app",
     {"bundle_type", "identifier", "name", "shell_version", "version"},
     {"app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers",
      "remove_data_store", "set_app_theme", "set_dock_visibility"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}, {}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}, {}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"},
     {}},
    {"opener", {"open_url", "reveal_item_in_dir"}, {"open_path"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"},
     {}},
    {"resources", {"close"}, {}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
      "set_visible"},
     {}},
    {"webview",
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"},
     {"clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
      "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus",
      "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
      "webview_hide", "webview_show"}},
    {"window",
     {"available_monitors",
      "current_monitor",
      "cursor_position",
      "get_all_windows",
      "inner_position",
      "inner_size",
      "internal_toggle_maximize",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "scale_factor",
      "theme",
      "title"},
     {"center",
      "close",
      "create",
      "destroy",
      "hide",
      "maximize",
      "minimize",
      "request_user_attention",
      "set_always_on_bottom",
      "set_always_on_top",
      "set_background_color",
      "set_badge_count",
      "set_badge_label",
      "set_closable",
      "set_content_protected",
      "set_cursor_grab",
      "set_cursor_icon",
      "set_cursor_position",
      "set_cursor_visible",
      "set_decorations",
      "set_effects",
      "set_enabled",
      "set_focus",
      "set_focusable",
      "set_fullscreen",
      "set_icon",
      "set_ignore_cursor_events",
      "set_max_size",
      "set_maximizable",
      "set_min_size",
      "set_minimizable",
      "set_overlay_icon",
      "set_position",
      "set_progress_bar",
      "set_resizable",
      "set_shadow",
      "set_simple_fullscreen",
      "set_size",
      "set_size_constraints",
      "set_skip_taskbar",
      "set_theme",
      "set_title",
      "set_title_bar_style",
      "set_visible_on_all_workspaces",
      "show",
      "start_dragging",
      "start_resize_dragging",
      "toggle_maximize",
      "unmaximize",
      "unminimize"}},
};

std::string full_name(const std::string& module, const std::string& command) {
    return "plugin:" + module + "|" + command;
}

TEST(BuiltInAccessTable, allows_exactly_the_default_commands_to_local_pages_of_main) {
    const auto table = pelmarin::make_access_table();
    std::set<std::string> expected;
    for (const auto& module : expected_modules) {
        for (const auto& command : module.granted) {
            expected.insert(full_name(module.module, command));
        }
    }
    ASSERT_EQ(expected.size(), 88u);

    std::set<std::string> actual;
    for (const auto& [command, entries] : table->data().allowed) {
        actual.insert(command);
        SCOPED_TRACE(command);
        ASSERT_EQ(entries.size(), 1u);
        const auto& entry = entries.front();
        EXPECT_EQ(entry.context.kind, CallOrigin::Kind::local);
        EXPECT_EQ(entry.window_patterns, std::vector<std::string>{"main"});
        EXPECT_TRUE(entry.webview_patterns.empty());
        EXPECT_FALSE(entry.scope_id.has_value());
    }
    EXPECT_EQ(actual, expected);
}

TEST(BuiltInAccessTable, leaves_out_the_commands_that_are_not_granted) {
    const auto table = pelmarin::make_access_table();
    for (const auto& module : expected_modules) {
        for (const auto& command : module.not_granted) {
            EXPECT_FALSE(table->data().allowed.contains(full_name(module.module, command)))
                << full_name(module.module, command);
        }
    }
}

TEST(BuiltInAccessTable, denies_nothing_and_has_no_command_scopes_or_own_command_checks) {
    const auto table = pelmarin::make_access_table();
    EXPECT_TRUE(table->data().denied.empty());
    EXPECT_TRUE(table->data().command_scopes.empty());
    EXPECT_EQ(table->command_scope(0), nullptr);
    EXPECT_EQ(table->command_scope(1), nullptr);
    EXPECT_FALSE(table->own_commands_checked());
}

TEST(BuiltInAccessTable, hands_out_the_opener_scope_unchanged) {
    const auto table = pelmarin::make_access_table();
    const auto* scope = table->module_scope("opener");
    ASSERT_NE(scope, nullptr);
    const std::vector<nlohmann::json> expected_allow = {
        {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
    EXPECT_EQ(scope->allow, expected_allow);
    EXPECT_TRUE(scope->deny.empty());
    EXPECT_EQ(table->data().module_scopes.size(), 1u);
    EXPECT_EQ(table->module_scope("window"), nullptr);
    EXPECT_EQ(table->module_scope("Opener"), nullptr);
}

struct CallCase {
    const char* name;
    std::string command;
    std::string window;
    std::string webview;
    std::string page_origin;
    bool allowed;
};

void PrintTo(const CallCase& call, std::ostream* out) {
    *out << call.command << " from window " << call.window << " at " << call.page_origin;
}

// The page origins as each platform's engine reports them.
constexpr const char* local_origin =
    pelmarin::platform_own_origin_form == pelmarin::OwnOriginForm::custom_scheme
        ? "oriel://localhost"
        : "http://oriel.localhost";
constexpr const char* startup_origin = "http://localhost:3000";

class BuiltInCheckAccess : public testing::TestWithParam<CallCase> {};

TEST_P(BuiltInCheckAccess, decides_the_call) {
    const auto& call = GetParam();
    const auto table = pelmarin::make_access_table();
    const auto origin = table->classify_origin(call.page_origin);
    const auto entries = table->check_access(call.command, call.window, call.webview, origin);
    if (!call.allowed) {
        EXPECT_TRUE(entries.empty());
        return;
    }
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front().context.kind, CallOrigin::Kind::local);
    EXPECT_EQ(entries.front().window_patterns, std::vector<std::string>{"main"});
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, BuiltInCheckAccess,
    testing::Values(
        CallCase{"title_from_loading_page", "plugin:window|title", "main", "main", local_origin,
                 true},
        CallCase{"set_title_from_loading_page", "plugin:window|set_title", "main", "main",
                 local_origin, false},
        CallCase{"title_from_startup_page", "plugin:window|title", "main", "main", startup_origin,
                 false},
        CallCase{"open_url_from_startup_page", "plugin:opener|open_url", "main", "main",
                 startup_origin, false},
        CallCase{"open_url_from_loading_page", "plugin:opener|open_url", "main", "main",
                 local_origin, true},
        CallCase{"reveal_from_loading_page", "plugin:opener|reveal_item_in_dir", "main", "main",
                 local_origin, true},
        CallCase{"reveal_from_startup_page", "plugin:opener|reveal_item_in_dir", "main", "main",
                 startup_origin, false},
        CallCase{"open_path_from_loading_page", "plugin:opener|open_path", "main", "main",
                 local_origin, false},
        CallCase{"open_path_from_startup_page", "plugin:opener|open_path", "main", "main",
                 startup_origin, false},
        CallCase{"module_in_upper_case", "plugin:Window|title", "main", "main", local_origin,
                 false},
        CallCase{"command_in_upper_case", "plugin:window|TITLE", "main", "main", local_origin,
                 false},
        CallCase{"prefix_in_upper_case", "PLUGIN:window|title", "main", "main", local_origin,
                 false},
        CallCase{"text_after_second_bar", "plugin:window|title|x", "main", "main", local_origin,
                 false},
        CallCase{"empty_text_after_second_bar", "plugin:window|title|", "main", "main",
                 local_origin, false},
        CallCase{"no_command_part", "plugin:opener", "main", "main", local_origin, false},
        CallCase{"trailing_space", "plugin:window|title ", "main", "main", local_origin, false},
        CallCase{"other_window", "plugin:window|title", "settings", "settings", local_origin,
                 false},
        CallCase{"other_window_with_main_webview", "plugin:window|title", "settings", "main",
                 local_origin, false},
        CallCase{"window_label_in_upper_case", "plugin:window|title", "Main", "main", local_origin,
                 false},
        CallCase{"main_window_with_other_webview", "plugin:window|title", "main", "inner",
                 local_origin, true},
        CallCase{"application_command_is_not_in_the_table", "greet", "main", "main", local_origin,
                 false},
        CallCase{"remote_site", "plugin:window|title", "main", "main", "https://example.com",
                 false},
        CallCase{"opaque_origin", "plugin:window|title", "main", "main", "null", false}),
    [](const testing::TestParamInfo<CallCase>& info) { return std::string(info.param.name); });

} // namespace
