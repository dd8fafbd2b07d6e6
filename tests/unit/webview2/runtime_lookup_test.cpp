// Where the engine's runtime is found: the loader beside the program first, then the installed
// runtime's client keys per machine and per user, with a version that names a real folder.
#include "oriel/win32/webview2/runtime_lookup.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <utility>

namespace oriel::webview2 {
namespace {

using Kind = RuntimeLocation::Kind;

const std::u16string machine_key = u"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\{"
                                   u"F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
const std::u16string user_key =
    u"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
const std::u16string machine_dll = u"C:\\PF86\\Microsoft\\EdgeWebView\\Application\\120.0.1.2"
                                   u"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
const std::u16string user_dll = u"C:\\Local\\Microsoft\\EdgeWebView\\Application\\121.0.0.1"
                                u"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";

struct Case {
    const char* name;
    // (key path, value name) -> value
    std::map<std::pair<std::u16string, std::u16string>, std::u16string> registry;
    std::set<std::u16string> files;
    std::optional<RuntimeLocation> expected;
};

class RuntimeLookup : public testing::TestWithParam<Case> {};

TEST_P(RuntimeLookup, finds) {
    const Case& c = GetParam();
    const auto keys = evergreen_client_keys(u"C:\\PF86", u"C:\\Local");
    const auto found = find_runtime(
        u"C:\\App\\", keys,
        [&](const ClientKey& key, std::u16string_view name) -> std::optional<std::u16string> {
            const auto it = c.registry.find({key.path, std::u16string(name)});
            if (it == c.registry.end())
                return std::nullopt;
            return it->second;
        },
        [&](const std::u16string& path) { return c.files.count(path) > 0; });
    EXPECT_EQ(found, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeLookup,
    testing::Values(
        Case{"nothing", {}, {}, std::nullopt},
        Case{"loader_beside_the_program",
             {{{machine_key, u"pv"}, u"120.0.1.2"}},
             {u"C:\\App\\WebView2Loader.dll", machine_dll},
             RuntimeLocation{Kind::loader, u"C:\\App\\WebView2Loader.dll"}},
        Case{"per_machine",
             {{{machine_key, u"pv"}, u"120.0.1.2"}, {{user_key, u"pv"}, u"121.0.0.1"}},
             {machine_dll, user_dll},
             RuntimeLocation{Kind::client, machine_dll}},
        Case{"per_user_when_machine_has_none",
             {{{machine_key, u"pv"}, u"0.0.0.0"}, {{user_key, u"pv"}, u"121.0.0.1"}},
             {machine_dll, user_dll},
             RuntimeLocation{Kind::client, user_dll}},
        Case{"location_value_wins",
             {{{user_key, u"pv"}, u"9.1"}, {{user_key, u"location"}, u"D:\\Runtime\\"}},
             {u"D:\\Runtime\\9.1\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
             RuntimeLocation{Kind::client,
                             u"D:\\Runtime\\9.1\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"}},
        Case{"version_without_library", {{{machine_key, u"pv"}, u"120.0.1.2"}}, {}, std::nullopt},
        Case{"empty_version", {{{user_key, u"pv"}, u""}}, {user_dll}, std::nullopt},
        Case{"version_leaving_the_folder",
             {{{user_key, u"pv"}, u"..\\..\\x"}},
             {u"C:\\Local\\Microsoft\\EdgeWebView\\x\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
             std::nullopt}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace oriel::webview2
