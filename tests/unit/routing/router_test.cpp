#include "fakes.h"
#include "oriel/core/router.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace routing_test {
namespace {

using oriel::Json;

struct Fixture {
    std::shared_ptr<FakeAccess> access = std::make_shared<FakeAccess>();
    std::vector<oriel::CommandCall> module_calls;
    std::vector<oriel::CommandCall> app_calls;
    FakeApp app;

    // The application's handler knows "greet" only; the one registered module is "opener".
    std::unique_ptr<oriel::Router> router() {
        std::vector<std::unique_ptr<oriel::Module>> modules;
        modules.push_back(std::make_unique<FakeModule>(
            "opener", std::set<std::string>{"open_url", "open_path"}, &module_calls));
        return std::make_unique<oriel::Router>(
            access, std::move(modules),
            [this](oriel::AppHandle&, const oriel::CommandCall& call, oriel::Resolver resolver) {
                app_calls.push_back(call);
                if (call.request.command != "greet")
                    return false;
                resolver.resolve("app:greet");
                return true;
            });
    }

    Answer route(oriel::InvokeRequest r) {
        Answer answer;
        router()->route(app, std::move(r), answer.resolver());
        return answer;
    }
};

struct RouteCase {
    const char* behaviour;
    std::string command;
    std::set<std::string, std::less<>> granted;
    bool own_commands_checked;
    bool succeeds;
    std::string text;
};

class RoutingTable : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RoutingTable, answers_once_with_the_expected_text) {
    const RouteCase& c = GetParam();
    Fixture f;
    f.access->granted = c.granted;
    f.access->own_checked = c.own_commands_checked;
    const Answer answer = f.route(request(c.command));
    ASSERT_EQ(answer.responses.size(), 1u);
    EXPECT_EQ(answer.ok(), c.succeeds);
    EXPECT_EQ(answer.value(), Json(c.text));
}

const std::string not_allowed_suffix = " not allowed by ACL";

INSTANTIATE_TEST_SUITE_P(
    Routing, RoutingTable,
    ::testing::Values(
        RouteCase{"known_application_command", "greet", {}, false, true, "app:greet"},
        RouteCase{
            "unknown_application_command", "nope", {}, false, false, "Command nope not found"},
        RouteCase{"empty_name", "", {}, false, false, "Command  not found"},
        RouteCase{"capitalised_name", "Greet", {}, false, false, "Command Greet not found"},
        RouteCase{"prefix_is_case_sensitive",
                  "Plugin:opener|open_url",
                  {},
                  false,
                  false,
                  "Command Plugin:opener|open_url not found"},
        RouteCase{"module_command_without_grant",
                  "plugin:opener|open_url",
                  {},
                  false,
                  false,
                  "Command plugin:opener|open_url not allowed by ACL"},
        RouteCase{"module_without_any_grants",
                  "plugin:tray|new",
                  {"plugin:opener|open_url"},
                  false,
                  false,
                  "Command plugin:tray|new not allowed by ACL"},
        RouteCase{"allowed_command_of_unregistered_module",
                  "plugin:window|title",
                  {"plugin:window|title"},
                  false,
                  false,
                  "plugin window not found"},
        RouteCase{"allowed_command_the_module_does_not_know",
                  "plugin:opener|frobnicate",
                  {"plugin:opener|frobnicate"},
                  false,
                  false,
                  "Command frobnicate not found"},
        RouteCase{"allowed_module_command",
                  "plugin:opener|open_url",
                  {"plugin:opener|open_url"},
                  false,
                  true,
                  "opener:open_url"},
        RouteCase{"module_name_without_bar_is_refused",
                  "plugin:opener",
                  {},
                  false,
                  false,
                  "Command plugin:opener not allowed by ACL"},
        RouteCase{"module_name_without_bar_has_empty_command_part",
                  "plugin:opener",
                  {"plugin:opener"},
                  false,
                  false,
                  "Command  not found"},
        RouteCase{"bare_prefix", "plugin:", {}, false, false, "Command plugin: not allowed by ACL"},
        RouteCase{"second_bar_is_checked_with_the_full_name",
                  "plugin:opener|open_url|x",
                  {"plugin:opener|open_url"},
                  false,
                  false,
                  "Command plugin:opener|open_url|x not allowed by ACL"},
        RouteCase{"second_bar_is_ignored_for_routing",
                  "plugin:opener|open_url|x",
                  {"plugin:opener|open_url|x"},
                  false,
                  true,
                  "opener:open_url"},
        RouteCase{"channel_fetch_is_exempt_from_the_check",
                  std::string(oriel::channel_fetch_command),
                  {},
                  false,
                  false,
                  "channel data not found"},
        RouteCase{"channel_fetch_exemption_is_exact",
                  std::string(oriel::channel_fetch_command) + "|x",
                  {},
                  false,
                  false,
                  "Command " + std::string(oriel::channel_fetch_command) + "|x" +
                      not_allowed_suffix},
        RouteCase{"checked_own_command_without_grant",
                  "greet",
                  {},
                  true,
                  false,
                  "Command greet not allowed by ACL"},
        RouteCase{"checked_own_command_with_grant", "greet", {"greet"}, true, true, "app:greet"},
        RouteCase{"checked_unknown_own_command",
                  "nope",
                  {},
                  true,
                  false,
                  "Command nope not allowed by ACL"},
        RouteCase{"checked_unknown_own_command_with_grant",
                  "nope",
                  {"nope"},
                  true,
                  false,
                  "Command nope not found"}),
    [](const auto& info) { return std::string(info.param.behaviour); });

TEST(Routing, access_check_sees_the_full_name_labels_and_classified_origin) {
    Fixture f;
    f.route(request("plugin:opener|open_url|x", "oriel://localhost"));
    f.route(request("greet", "http://localhost:3000"));
    ASSERT_EQ(f.access->checks.size(), 2u);
    EXPECT_EQ(f.access->checks[0].command, "plugin:opener|open_url|x");
    EXPECT_EQ(f.access->checks[0].window, "main");
    EXPECT_EQ(f.access->checks[0].webview, "main");
    EXPECT_TRUE(f.access->checks[0].origin.is_local());
    EXPECT_EQ(f.access->checks[1].command, "greet");
    EXPECT_FALSE(f.access->checks[1].origin.is_local());
    EXPECT_EQ(f.access->checks[1].origin.origin, "http://localhost:3000");
}

TEST(Routing, remote_page_is_refused_a_command_that_local_pages_may_call) {
    Fixture f;
    f.access->granted = {"plugin:opener|open_url"};
    const Answer answer = f.route(request("plugin:opener|open_url", "http://localhost:3000"));
    EXPECT_EQ(answer.value(), Json("Command plugin:opener|open_url not allowed by ACL"));
    EXPECT_TRUE(f.module_calls.empty());
}

// A document is local only when it and every frame above it are; otherwise the call is
// checked as coming from the nearest remote origin of the chain.
struct FrameCase {
    const char* name;
    std::string origin;
    std::vector<std::string> ancestors;
    bool local;
    std::string checked_origin; // the remote origin the access check saw
};

class FramedCall : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FramedCall, is_local_only_when_every_frame_is) {
    const FrameCase& c = GetParam();
    Fixture f;
    f.access->granted = {"plugin:opener|open_url"};
    oriel::InvokeRequest r = request("plugin:opener|open_url", c.origin);
    r.ancestor_origins = c.ancestors;
    const Answer answer = f.route(std::move(r));
    ASSERT_EQ(f.access->checks.size(), 1u);
    EXPECT_EQ(f.access->checks[0].origin.is_local(), c.local);
    if (!c.local) {
        EXPECT_EQ(f.access->checks[0].origin.origin, c.checked_origin);
        EXPECT_EQ(answer.value(), Json("Command plugin:opener|open_url not allowed by ACL"));
    } else {
        EXPECT_TRUE(answer.ok());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Routing, FramedCall,
    ::testing::Values(FrameCase{"top_level_local", "oriel://localhost", {}, true, ""},
                      FrameCase{
                          "local_in_local", "oriel://localhost", {"oriel://localhost"}, true, ""},
                      FrameCase{"local_in_remote",
                                "oriel://localhost",
                                {"https://web.example"},
                                false,
                                "https://web.example"},
                      FrameCase{"local_in_local_in_remote",
                                "oriel://localhost",
                                {"oriel://localhost", "https://web.example"},
                                false,
                                "https://web.example"},
                      FrameCase{"nearest_remote_counts",
                                "oriel://localhost",
                                {"https://near.example", "https://far.example"},
                                false,
                                "https://near.example"},
                      FrameCase{"sandboxed_in_local", "null", {"oriel://localhost"}, false, "null"},
                      FrameCase{"local_in_sandboxed", "oriel://localhost", {"null"}, false, "null"},
                      FrameCase{"remote_in_local",
                                "https://web.example",
                                {"oriel://localhost"},
                                false,
                                "https://web.example"}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

TEST(Routing, module_gets_the_command_part_and_the_matching_entries) {
    Fixture f;
    f.access->granted = {"plugin:opener|open_path"};
    auto r = request("plugin:opener|open_path", "oriel://localhost", Json{{"path", "/tmp"}});
    r.headers = {{"x-test", "1"}};
    f.route(std::move(r));
    ASSERT_EQ(f.module_calls.size(), 1u);
    const oriel::CommandCall& call = f.module_calls[0];
    EXPECT_EQ(call.request.command, "open_path");
    EXPECT_EQ(std::get<Json>(call.request.body), (Json{{"path", "/tmp"}}));
    EXPECT_EQ(call.request.headers, (oriel::HeaderList{{"x-test", "1"}}));
    EXPECT_EQ(call.request.origin, "oriel://localhost");
    EXPECT_EQ(call.request.window_label, "main");
    ASSERT_EQ(call.access.size(), 1u);
    EXPECT_EQ(call.access[0].scope_id, 7u);
    EXPECT_TRUE(f.app_calls.empty());
}

TEST(Routing, application_handler_gets_the_full_name_and_no_module_sees_it) {
    Fixture f;
    f.route(request("greet", "http://localhost:3000", oriel::Bytes{1, 2}));
    ASSERT_EQ(f.app_calls.size(), 1u);
    EXPECT_EQ(f.app_calls[0].request.command, "greet");
    EXPECT_EQ(std::get<oriel::Bytes>(f.app_calls[0].request.body), (oriel::Bytes{1, 2}));
    EXPECT_TRUE(f.module_calls.empty());
}

TEST(Routing, refused_calls_reach_no_handler) {
    Fixture f;
    f.access->own_checked = true;
    f.route(request("plugin:opener|open_url"));
    f.route(request("greet"));
    f.route(request(std::string(oriel::channel_fetch_command)));
    EXPECT_TRUE(f.module_calls.empty());
    EXPECT_TRUE(f.app_calls.empty());
}

// However a handler loses its call, the page gets exactly one answer, and the next call is
// routed as usual.
struct LostCallCase {
    const char* name;
    oriel::CommandHandler handler;
    std::string text;
};

class LostCall : public ::testing::TestWithParam<LostCallCase> {};

TEST_P(LostCall, is_answered_once_with_a_failure) {
    Fixture f;
    std::vector<std::unique_ptr<oriel::Module>> none;
    oriel::Router router(f.access, std::move(none), GetParam().handler);
    Answer answer;
    router.route(f.app, request("later"), answer.resolver("later"));
    EXPECT_TRUE(answer.failed_with(GetParam().text)) << answer.value();

    Answer next;
    router.route(f.app, request("later"), next.resolver("later"));
    EXPECT_EQ(next.responses.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Routing, LostCall,
    ::testing::Values(
        LostCallCase{
            "forgotten",
            [](oriel::AppHandle&, const oriel::CommandCall&, oriel::Resolver) { return true; },
            "Command later failed: the call ended without an answer"},
        LostCallCase{"task_dropped",
                     [](oriel::AppHandle&, const oriel::CommandCall&, oriel::Resolver resolver) {
                         auto task = [resolver]() mutable { resolver.resolve("never"); };
                         (void)task;
                         return true;
                     },
                     "Command later failed: the call ended without an answer"},
        LostCallCase{"throws",
                     [](oriel::AppHandle&, const oriel::CommandCall&, oriel::Resolver) -> bool {
                         throw std::runtime_error("disk on fire");
                     },
                     "Command later failed: disk on fire"},
        LostCallCase{
            "throws_other",
            [](oriel::AppHandle&, const oriel::CommandCall&, oriel::Resolver) -> bool { throw 42; },
            "Command later failed: the handler threw an unknown exception"}),
    [](const ::testing::TestParamInfo<LostCallCase>& info) { return info.param.name; });

TEST(Routing, handler_that_answers_and_then_throws_keeps_its_answer) {
    Fixture f;
    std::vector<std::unique_ptr<oriel::Module>> none;
    oriel::Router router(
        f.access, std::move(none),
        [](oriel::AppHandle&, const oriel::CommandCall&, oriel::Resolver resolver) -> bool {
            resolver.resolve("done");
            throw std::runtime_error("afterwards");
        });
    Answer answer;
    router.route(f.app, request("x"), answer.resolver("x"));
    EXPECT_TRUE(answer.ok());
    EXPECT_EQ(answer.value(), Json("done"));
}

TEST(Routing, module_that_throws_fails_its_call_by_the_full_name) {
    struct Throwing final : oriel::Module {
        std::string_view name() const override { return "opener"; }
        bool handle(oriel::AppHandle&, const oriel::CommandCall&, oriel::Resolver) override {
            throw std::runtime_error("no desktop");
        }
    };
    Fixture f;
    f.access->granted = {"plugin:opener|open_url"};
    std::vector<std::unique_ptr<oriel::Module>> modules;
    modules.push_back(std::make_unique<Throwing>());
    oriel::Router router(f.access, std::move(modules), nullptr);
    Answer answer;
    router.route(f.app, request("plugin:opener|open_url"),
                 answer.resolver("plugin:opener|open_url"));
    EXPECT_TRUE(answer.failed_with("Command plugin:opener|open_url failed: no desktop"))
        << answer.value();
}

TEST(Routing, handler_that_answers_but_disowns_the_call_is_answered_once) {
    Fixture f;
    std::vector<std::unique_ptr<oriel::Module>> none;
    oriel::Router router(
        f.access, std::move(none),
        [](oriel::AppHandle&, const oriel::CommandCall&, oriel::Resolver resolver) {
            resolver.resolve("first");
            return false;
        });
    Answer answer;
    router.route(f.app, request("x"), answer.resolver());
    ASSERT_EQ(answer.responses.size(), 1u);
    EXPECT_EQ(answer.value(), Json("first"));
}

TEST(Routing, without_an_application_handler_every_own_command_is_unknown) {
    FakeApp app;
    oriel::Router router(std::make_shared<FakeAccess>(), {}, nullptr);
    Answer answer;
    router.route(app, request("greet"), answer.resolver());
    EXPECT_EQ(answer.value(), Json("Command greet not found"));
}

TEST(Routing, without_an_access_table_module_commands_are_refused) {
    FakeApp app;
    oriel::Router router(nullptr, {}, nullptr);
    Answer answer;
    router.route(app, request("plugin:opener|open_url"), answer.resolver());
    EXPECT_EQ(answer.value(), Json("Command plugin:opener|open_url not allowed by ACL"));
}

TEST(Routing, modules_are_set_up_and_give_their_scripts_in_registration_order) {
    FakeApp app;
    std::vector<std::string> order;
    std::vector<std::unique_ptr<oriel::Module>> modules;
    for (auto [name, script] : {std::pair{"b", "script b"}, {"a", ""}, {"c", "script c"}}) {
        auto module = std::make_unique<FakeModule>(name, std::set<std::string>{}, nullptr, script);
        module->setup_order = &order;
        modules.push_back(std::move(module));
    }
    oriel::Router router(std::make_shared<FakeAccess>(), std::move(modules), nullptr);
    router.setup_modules(app);
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(router.module_scripts(), (std::vector<std::string>{"script b", "script c"}));
}

struct KeyCase {
    std::string a, b;
    bool equal;
};

TEST(ConstantTimeEquals, compares_whole_keys) {
    const std::vector<KeyCase> cases = {
        {"", "", true},
        {"0123456789abcdef", "0123456789abcdef", true},
        {"0123456789abcdef", "0123456789abcdeF", false},
        {"0123456789abcdef", "X123456789abcdef", false},
        {"0123456789abcdef", "0123456789abcde", false},
        {"abc", "", false},
        {std::string("a\0b", 3), std::string("a\0c", 3), false},
        {std::string("a\0b", 3), "a", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(oriel::constant_time_equals(c.a, c.b), c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ(oriel::constant_time_equals(c.b, c.a), c.equal) << c.b << " vs " << c.a;
    }
}

} // namespace
} // namespace routing_test
