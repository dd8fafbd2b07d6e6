#include "commands/opener/scope.h"
#include "fake_access.h"
#include "support/case_name.h"

#include <gtest/gtest.h>
#include <thread>

namespace pelmarin::opener {
namespace {

using testing_support::application_opener_scope;
using testing_support::FakeAccess;
using testing_support::local_entry;
using Json = nlohmann::json;
using With = std::optional<std::string>;

struct ConditionCase {
    Json with; // the entry's "with" member; discarded means absent
    With call_with;
    bool accepts;
};

class ProgramConditions : public testing::TestWithParam<ConditionCase> {};

TEST_P(ProgramConditions, accept_the_calls_they_name) {
    const ConditionCase& c = GetParam();
    Json value = {{"url", "https://*"}};
    if (!c.with.is_discarded())
        value["with"] = c.with;
    auto entry = read_scope_entry(value);
    ASSERT_TRUE(entry);
    EXPECT_EQ(std::get<UrlEntry>(*entry).condition.accepts(c.call_with), c.accepts)
        << value.dump() << " with " << c.call_with.value_or("(none)");
}

const Json absent = Json(Json::value_t::discarded);

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramConditions,
    testing::Values(
        ConditionCase{absent, std::nullopt, true}, ConditionCase{nullptr, std::nullopt, true},
        ConditionCase{nullptr, "firefox", false}, ConditionCase{absent, "firefox", false},
        ConditionCase{absent, "", false}, ConditionCase{true, std::nullopt, true},
        ConditionCase{true, "firefox", true}, ConditionCase{false, std::nullopt, false},
        ConditionCase{false, "firefox", false}, ConditionCase{"firefox", "firefox", true},
        ConditionCase{"firefox", "Firefox", false}, ConditionCase{"firefox", "firefox ", false},
        ConditionCase{"firefox", std::nullopt, false}, ConditionCase{"", "", true},
        ConditionCase{"", std::nullopt, false}),
    ::testing_support::case_names([](const ConditionCase& c) {
        return (c.with.is_discarded() ? std::string("absent") : c.with.dump()) + " " +
               c.call_with.value_or("without");
    }));

TEST(ReadScopeEntry, tells_url_and_path_entries_apart_and_ignores_the_rest) {
    auto url = read_scope_entry({{"url", "https://*"}});
    ASSERT_TRUE(url && std::holds_alternative<UrlEntry>(*url));
    EXPECT_EQ(std::get<UrlEntry>(*url).pattern.pattern(), "https://*");

    auto path = read_scope_entry({{"path", "$HOME/*"}, {"with", "gimp"}});
    ASSERT_TRUE(path && std::holds_alternative<PathEntry>(*path));
    EXPECT_EQ(std::get<PathEntry>(*path).pattern, "$HOME/*");
    EXPECT_EQ(std::get<PathEntry>(*path).condition.kind(), ProgramCondition::Kind::program);
    EXPECT_EQ(std::get<PathEntry>(*path).condition.program_name(), "gimp");

    // "url" names a URL entry even beside "path".
    auto both = read_scope_entry({{"url", "tel:*"}, {"path", "/x"}});
    ASSERT_TRUE(both && std::holds_alternative<UrlEntry>(*both));

    for (const Json& value :
         {Json("https://*"), Json(nullptr), Json::array(), Json::object(), Json{{"url", 5}},
          Json{{"path", true}}, Json{{"url", "https://*"}, {"with", 1}},
          Json{{"path", "/x"}, {"with", 2.5}}, Json{{"other", "x"}}}) {
        EXPECT_FALSE(read_scope_entry(value)) << value.dump();
    }
}

TEST(ScopeCache, reads_each_scope_once_and_keeps_the_result) {
    auto access = std::make_shared<FakeAccess>();
    access->opener_scope = application_opener_scope();
    ScopeCache cache;
    const ReadScope& first = cache.read(access, access->opener_scope);
    // Changing the JSON afterwards does not change the kept reading.
    access->opener_scope.allow.clear();
    const ReadScope& second = cache.read(access, access->opener_scope);
    EXPECT_EQ(&first, &second);
    ASSERT_EQ(second.allow.size(), 4u);
    EXPECT_EQ(std::get<UrlEntry>(second.allow[3]).pattern.pattern(), "https://*");
}

TEST(ScopeCache, concurrent_readers_share_one_reading) {
    auto access = std::make_shared<FakeAccess>();
    access->opener_scope = application_opener_scope();
    ScopeCache cache;
    std::vector<const ReadScope*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = &cache.read(access, access->opener_scope); });
    for (auto& thread : threads)
        thread.join();
    for (const ReadScope* reading : seen)
        EXPECT_EQ(reading, seen[0]);
}

TEST(GatherCallScope, command_scopes_first_then_the_module_scope) {
    auto access = std::make_shared<FakeAccess>();
    access->opener_scope.allow = {{{"url", "module-allow"}}};
    access->opener_scope.deny = {{{"url", "module-deny"}}};
    access->command_scopes[7].allow = {{{"url", "command-allow"}}};
    access->command_scopes[7].deny = {{{"url", "command-deny"}}};
    ScopeCache cache;
    const CallScope scope =
        gather_call_scope(access, {local_entry(), local_entry(7), local_entry(99)}, cache);
    const auto patterns = [](const std::vector<const ScopeEntry*>& entries) {
        std::vector<std::string> out;
        for (const ScopeEntry* entry : entries)
            out.push_back(std::get<UrlEntry>(*entry).pattern.pattern());
        return out;
    };
    EXPECT_EQ(patterns(scope.allow), (std::vector<std::string>{"command-allow", "module-allow"}));
    EXPECT_EQ(patterns(scope.deny), (std::vector<std::string>{"command-deny", "module-deny"}));
}

TEST(GatherCallScope, no_table_or_no_module_scope_gives_an_empty_scope) {
    ScopeCache cache;
    EXPECT_TRUE(gather_call_scope(nullptr, {local_entry()}, cache).allow.empty());
    auto access = std::make_shared<FakeAccess>();
    access->has_opener_scope = false;
    const CallScope scope = gather_call_scope(access, {local_entry()}, cache);
    EXPECT_TRUE(scope.allow.empty());
    EXPECT_TRUE(scope.deny.empty());
}

// Builds a call scope from JSON lists, as a table would hold them.
class ScopeFixture {
  public:
    ScopeFixture(std::vector<Json> allow, std::vector<Json> deny)
        : access_(std::make_shared<FakeAccess>()) {
        access_->opener_scope.allow = std::move(allow);
        access_->opener_scope.deny = std::move(deny);
        scope_ = gather_call_scope(access_, {local_entry()}, cache_);
    }
    const CallScope& scope() const { return scope_; }

  private:
    std::shared_ptr<FakeAccess> access_;
    ScopeCache cache_;
    CallScope scope_;
};

struct UrlCase {
    const char* url;
    With with;
    bool allowed;
};

class ApplicationUrlScope : public testing::TestWithParam<UrlCase> {};

TEST_P(ApplicationUrlScope, allows_the_four_schemes_for_the_default_handler_only) {
    const UrlCase& c = GetParam();
    ScopeFixture fixture(application_opener_scope().allow, {});
    EXPECT_EQ(url_allowed(fixture.scope(), c.url, c.with), c.allowed) << c.url;
}

INSTANTIATE_TEST_SUITE_P(Table, ApplicationUrlScope,
                         testing::Values(UrlCase{"https://example.com/", std::nullopt, true},
                                         UrlCase{"http://127.0.0.1:8080/x", std::nullopt, true},
                                         UrlCase{"mailto:a@example.com", std::nullopt, true},
                                         UrlCase{"tel:+15550100", std::nullopt, true},
                                         UrlCase{"HTTPS://example.com/", std::nullopt, false},
                                         UrlCase{"file:///etc/passwd", std::nullopt, false},
                                         UrlCase{"ftp://example.com/", std::nullopt, false},
                                         UrlCase{"javascript:alert(1)", std::nullopt, false},
                                         UrlCase{"", std::nullopt, false},
                                         UrlCase{"https:", std::nullopt, false},
                                         UrlCase{"https://example.com/", "firefox", false},
                                         UrlCase{"mailto:a@example.com", "", false}),
                         ::testing_support::case_names([](const UrlCase& c) {
                             return std::string(c.url) + " " + c.with.value_or("");
                         }));

TEST(UrlScope, a_deny_wins_only_for_the_calls_its_condition_accepts) {
    ScopeFixture fixture({{{"url", "https://*"}, {"with", true}}},
                         {{{"url", "https://evil.example/*"}},
                          {{"url", "https://*.example/*"}, {"with", "firefox"}}});
    const CallScope& scope = fixture.scope();
    EXPECT_TRUE(url_allowed(scope, "https://good.test/", std::nullopt));
    EXPECT_TRUE(url_allowed(scope, "https://good.test/", "chromium"));
    // The first deny has no condition, so it refuses calls without `with` only.
    EXPECT_FALSE(url_allowed(scope, "https://evil.example/x", std::nullopt));
    EXPECT_TRUE(url_allowed(scope, "https://evil.example/x", "chromium"));
    // The second refuses firefox for every *.example address.
    EXPECT_FALSE(url_allowed(scope, "https://evil.example/x", "firefox"));
    EXPECT_FALSE(url_allowed(scope, "https://other.example/x", "firefox"));
    EXPECT_TRUE(url_allowed(scope, "https://other.example/x", "chromium"));
}

TEST(UrlScope, a_deny_with_true_refuses_every_call_and_false_none) {
    ScopeFixture fixture(
        {{{"url", "*"}, {"with", true}}},
        {{{"url", "https://a/*"}, {"with", true}}, {{"url", "https://b/*"}, {"with", false}}});
    EXPECT_FALSE(url_allowed(fixture.scope(), "https://a/x", std::nullopt));
    EXPECT_FALSE(url_allowed(fixture.scope(), "https://a/x", "p"));
    EXPECT_TRUE(url_allowed(fixture.scope(), "https://b/x", std::nullopt));
    EXPECT_TRUE(url_allowed(fixture.scope(), "https://b/x", "p"));
}

TEST(UrlScope, path_entries_do_not_allow_addresses) {
    ScopeFixture fixture({{{"path", "*"}, {"with", true}}}, {});
    EXPECT_FALSE(url_allowed(fixture.scope(), "https://example.com/", std::nullopt));
}

struct PathCase {
    const char* path;
    With with;
    bool allowed;
};

class PathScope : public testing::TestWithParam<PathCase> {};

TEST_P(PathScope, decides_by_pattern_condition_and_deny) {
    const PathCase& c = GetParam();
    ScopeFixture fixture(
        {{{"path", "$HOME/Documents/**"}},
         {{"path", "$HOME/Pictures/*"}, {"with", "gimp"}},
         {{"path", "$TEMP/*"}, {"with", true}},
         {{"path", "$HOME/never/*"}, {"with", false}},
         {{"url", "*"}, {"with", true}}},
        {{{"path", "$HOME/Documents/private/**"}}, {{"path", "$TEMP/locked"}, {"with", "gimp"}}});
    const BaseDirectories directories = {{"HOME", "/home/u"}, {"TEMP", "/tmp"}};
    auto allowed = path_allowed(fixture.scope(), c.path, c.with, directories, PathStyle::posix);
    ASSERT_TRUE(allowed) << allowed.error().message;
    EXPECT_EQ(*allowed, c.allowed) << c.path << " with " << c.with.value_or("(none)");
}

INSTANTIATE_TEST_SUITE_P(
    Table, PathScope,
    testing::Values(PathCase{"/home/u/Documents/a.txt", std::nullopt, true},
                    PathCase{"/home/u/Documents/d/e/a.txt", std::nullopt, true},
                    PathCase{"/home/u/Documents/a.txt", "gimp", false},
                    PathCase{"/home/u/Pictures/p.png", "gimp", true},
                    PathCase{"/home/u/Pictures/p.png", std::nullopt, false},
                    PathCase{"/home/u/Pictures/p.png", "krita", false},
                    // gimp is allowed for pictures only, not for what other entries allow.
                    PathCase{"/home/u/Documents/a.txt", "gimp", false},
                    PathCase{"/tmp/x", std::nullopt, true}, PathCase{"/tmp/x", "anything", true},
                    PathCase{"/home/u/never/x", std::nullopt, false},
                    PathCase{"/home/u/never/x", "p", false},
                    // Deny patterns refuse whatever `with` is.
                    PathCase{"/home/u/Documents/private/k.txt", std::nullopt, false},
                    PathCase{"/tmp/locked", std::nullopt, false},
                    PathCase{"/tmp/locked", "other", false},
                    PathCase{"/home/u/.ssh/id", std::nullopt, false},
                    // URL entries allow no path.
                    PathCase{"/etc/passwd", "x", false}),
    ::testing_support::case_names([](const PathCase& c) {
        return std::string(c.path) + " " + c.with.value_or("");
    }));

TEST(PathScope, a_pattern_that_cannot_be_resolved_answers_its_text) {
    ScopeFixture fixture({{{"path", "$DESKTOP/*"}}}, {});
    auto allowed =
        path_allowed(fixture.scope(), "/x", std::nullopt, {{"HOME", "/home/u"}}, PathStyle::posix);
    ASSERT_FALSE(allowed);
    EXPECT_EQ(allowed.error().message,
              "Unknown path variable $DESKTOP in the scope path $DESKTOP/*");
}

TEST(PathScope, no_path_entries_allow_nothing) {
    ScopeFixture fixture(application_opener_scope().allow, {});
    auto allowed = path_allowed(fixture.scope(), "/home/u/a", std::nullopt, {{"HOME", "/home/u"}},
                                PathStyle::posix);
    ASSERT_TRUE(allowed);
    EXPECT_FALSE(*allowed);
}

} // namespace
} // namespace pelmarin::opener
