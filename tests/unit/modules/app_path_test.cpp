#include "module_harness.h"
#include "oriel/modules/app/app_module.h"
#include "oriel/modules/path/path_module.h"

#include <gtest/gtest.h>

namespace module_test {
namespace {

struct CallCase {
    const char* name;
    CallSpec call;
    Outcome expected;
};

std::string call_case_name(const testing::TestParamInfo<CallCase>& info) {
    return info.param.name;
}

oriel::SystemPaths test_paths() {
    oriel::SystemPaths paths;
    paths.style = oriel::PathStyle::posix;
    paths.folders = [] {
        oriel::PlatformFolders folders;
        folders.home = "/home/u";
        folders.temp = "/tmp";
        folders.data = "/home/u/.local/share";
        folders.local_data = folders.data;
        folders.config = "/home/u/.config";
        folders.cache = "/home/u/.cache";
        folders.downloads = "/home/u/Downloads";
        // No desktop folder, as on a system without user folders set up.
        return folders;
    };
    paths.current_directory = [] { return std::string("/work/project"); };
    return paths;
}

std::vector<Outcome> run_calls(const std::vector<CallSpec>& calls,
                               std::optional<std::string> bundle_type = std::nullopt) {
    std::vector<std::unique_ptr<oriel::Module>> modules;
    modules.push_back(oriel::modules::make_app_module([bundle_type] { return bundle_type; }));
    modules.push_back(oriel::modules::make_path_module(test_paths()));
    ModuleHarness harness(std::move(modules));
    std::vector<Outcome> outcomes;
    harness.run([&](ModuleHarness& h) {
        for (const CallSpec& call : calls)
            outcomes.push_back(h.call(call));
    });
    return outcomes;
}

std::string invalid(const std::string& key, const std::string& command, const std::string& reason) {
    return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

std::string missing(const std::string& key, const std::string& command) {
    return invalid(key, command, "command " + command + " missing required key " + key);
}

class AppAndPathCommands : public testing::TestWithParam<CallCase> {};

TEST_P(AppAndPathCommands, answer) {
    const auto outcomes = run_calls({GetParam().call});
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0], GetParam().expected);
}

const Json none = Json::object();

INSTANTIATE_TEST_SUITE_P(
    App, AppAndPathCommands,
    testing::Values(
        CallCase{"name", {"plugin:app|name"}, resolved("pelmarin")},
        CallCase{"version", {"plugin:app|version"}, resolved("0.1.0")},
        CallCase{"identifier", {"plugin:app|identifier"}, resolved("com.example.app")},
        CallCase{"shell_version", {"plugin:app|shell_version"}, resolved("0.1.0")},
        CallCase{"bundle_type_not_installed", {"plugin:app|bundle_type"}, resolved(nullptr)},
        CallCase{"arguments_ignored", {"plugin:app|name", {{"label", 5}}}, resolved("pelmarin")},
        CallCase{"not_granted_command_unknown",
                 {"plugin:app|app_hide"},
                 rejected("Command app_hide not found")},
        CallCase{"remote_page_refused",
                 {"plugin:app|name", none, "main", "http://127.0.0.1:3000"},
                 rejected("Command plugin:app|name not allowed by ACL")}),
    call_case_name);

INSTANTIATE_TEST_SUITE_P(
    Path, AppAndPathCommands,
    testing::Values(
        CallCase{"basename", {"plugin:path|basename", {{"path", "/a/b.txt"}}}, resolved("b.txt")},
        CallCase{"basename_ext",
                 {"plugin:path|basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}},
                 resolved("b")},
        CallCase{"basename_ext_null",
                 {"plugin:path|basename", {{"path", "/a/b.txt"}, {"ext", nullptr}}},
                 resolved("b.txt")},
        CallCase{"basename_ext_number",
                 {"plugin:path|basename", {{"path", "/a"}, {"ext", 3}}},
                 rejected(invalid("ext", "basename",
                                  "invalid type: integer `3`, expected a borrowed string"))},
        CallCase{
            "basename_no_path", {"plugin:path|basename"}, rejected(missing("path", "basename"))},
        CallCase{"dirname", {"plugin:path|dirname", {{"path", "/a/b.txt"}}}, resolved("/a")},
        CallCase{"dirname_empty",
                 {"plugin:path|dirname", {{"path", ""}}},
                 rejected("the path is empty")},
        CallCase{
            "dirname_null",
            {"plugin:path|dirname", {{"path", nullptr}}},
            rejected(invalid("path", "dirname", "invalid type: null, expected a borrowed string"))},
        CallCase{"extname", {"plugin:path|extname", {{"path", "x.tar.gz"}}}, resolved(".gz")},
        CallCase{"extname_empty",
                 {"plugin:path|extname", {{"path", ""}}},
                 rejected("the path is empty")},
        CallCase{"is_absolute_yes", {"plugin:path|is_absolute", {{"path", "/x"}}}, resolved(true)},
        CallCase{"is_absolute_no", {"plugin:path|is_absolute", {{"path", "x"}}}, resolved(false)},
        CallCase{"is_absolute_windows_drive",
                 {"plugin:path|is_absolute", {{"path", "C:\\x"}}},
                 resolved(false)},
        CallCase{"join", {"plugin:path|join", {{"paths", {"/a", "b", "../c"}}}}, resolved("/a/c")},
        CallCase{
            "join_not_a_list",
            {"plugin:path|join", {{"paths", "/a"}}},
            rejected(invalid("paths", "join", "invalid type: string \"/a\", expected a sequence"))},
        CallCase{"join_element_not_text",
                 {"plugin:path|join", {{"paths", {"/a", 1}}}},
                 rejected(invalid("paths", "join",
                                  "invalid type: integer `1`, expected a borrowed string"))},
        CallCase{
            "normalize", {"plugin:path|normalize", {{"path", "a//b/./../c"}}}, resolved("a/c")},
        CallCase{"resolve",
                 {"plugin:path|resolve", {{"paths", {"src", "../build"}}}},
                 resolved("/work/project/build")},
        CallCase{"resolve_nothing",
                 {"plugin:path|resolve", {{"paths", Json::array()}}},
                 resolved("/work/project")},
        CallCase{"resolve_directory",
                 {"plugin:path|resolve_directory", {{"directory", "Home"}}},
                 resolved("/home/u")},
        CallCase{
            "resolve_directory_app_config",
            {"plugin:path|resolve_directory", {{"directory", "AppConfig"}, {"path", "a/b.json"}}},
            resolved("/home/u/.config/com.example.app/a/b.json")},
        CallCase{"resolve_directory_climbing_out",
                 {"plugin:path|resolve_directory",
                  {{"directory", "Home"}, {"path", "../../../etc/passwd"}}},
                 rejected("the path `../../../etc/passwd` leads out of the base directory `Home`")},
        CallCase{"resolve_directory_climbing_out_after_a_folder",
                 {"plugin:path|resolve_directory", {{"directory", "Home"}, {"path", "a/../../u2"}}},
                 rejected("the path `a/../../u2` leads out of the base directory `Home`")},
        CallCase{"resolve_directory_climbing_within",
                 {"plugin:path|resolve_directory", {{"directory", "Home"}, {"path", "a/../b"}}},
                 resolved("/home/u/b")},
        CallCase{
            "resolve_directory_absolute_part_stays_within",
            {"plugin:path|resolve_directory", {{"directory", "Home"}, {"path", "/etc/passwd"}}},
            resolved("/home/u/etc/passwd")},
        CallCase{"resolve_directory_app_log",
                 {"plugin:path|resolve_directory", {{"directory", "AppLog"}}},
                 resolved("/home/u/.local/share/com.example.app/logs")},
        CallCase{"resolve_directory_unknown",
                 {"plugin:path|resolve_directory", {{"directory", "Attic"}}},
                 rejected("unknown base directory `Attic`")},
        CallCase{"resolve_directory_unavailable",
                 {"plugin:path|resolve_directory", {{"directory", "Desktop"}}},
                 rejected("the base directory `Desktop` is not known on this system")},
        CallCase{"resolve_directory_path_number",
                 {"plugin:path|resolve_directory", {{"directory", "Home"}, {"path", 1}}},
                 rejected(invalid("path", "resolve_directory",
                                  "invalid type: integer `1`, expected a borrowed string"))},
        CallCase{"unknown_command", {"plugin:path|sep"}, rejected("Command sep not found")}),
    call_case_name);

TEST(AppModule, bundle_type_reports_the_lookup) {
    EXPECT_EQ(run_calls({{"plugin:app|bundle_type"}}, "deb").at(0), resolved("deb"));
}

TEST(PathModule, a_bytes_body_is_refused_with_the_argument_text) {
    std::vector<std::unique_ptr<oriel::Module>> modules;
    modules.push_back(oriel::modules::make_path_module(test_paths()));
    ModuleHarness harness(std::move(modules));
    Outcome outcome;
    harness.run([&](ModuleHarness& h) {
        oriel::InvokeRequest request;
        request.command = "plugin:path|normalize";
        request.body = oriel::Bytes{1, 2, 3};
        request.window_label = request.webview_label = "main";
        request.origin = "oriel://localhost";
        h.app().route(std::move(request), oriel::Resolver([&](oriel::InvokeResponse response) {
                          outcome = rejected(std::get<Json>(response.payload).get<std::string>());
                      }));
    });
    EXPECT_EQ(outcome, rejected(invalid("path", "normalize",
                                        "command normalize expected a value for key path but the "
                                        "IPC call used a bytes payload")));
}

} // namespace
} // namespace module_test
