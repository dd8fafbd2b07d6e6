#include "commands/opener/commands.h"
#include "fake_access.h"
#include "support/case_name.h"
#include "support/opener/recording_desktop.h"

#include <gtest/gtest.h>

namespace pelmarin::opener {
namespace {

using testing_support::application_opener_scope;
using testing_support::FakeAccess;
using testing_support::local_entry;
using Json = nlohmann::json;
using Kind = RecordingDesktop::Call::Kind;

// A call scope over the given module-wide scope, with a recording desktop.
class CommandFixture : public testing::Test {
  protected:
    void use_scope(oriel::AccessScope opener_scope) {
        access_ = std::make_shared<FakeAccess>();
        access_->opener_scope = std::move(opener_scope);
        scope_ = gather_call_scope(access_, {local_entry()}, cache_);
    }
    void SetUp() override {
        use_scope(application_opener_scope());
        PlatformFolders folders;
        folders.home = "/home/u";
        folders.temp = "/tmp";
        desktop.set_folders(folders);
        desktop.set_current_directory("/home/u/Documents");
    }

    oriel::Expected<void> open_url(const oriel::InvokeBody& body) {
        return run_open_url(body, "open_url", scope_, desktop);
    }
    oriel::Expected<void> open_path(const oriel::InvokeBody& body) {
        return run_open_path(body, "open_path", scope_, desktop, "com.example.app");
    }
    oriel::Expected<void> reveal(const oriel::InvokeBody& body) {
        return run_reveal_item_in_dir(body, "reveal_item_in_dir", desktop);
    }

    RecordingDesktop desktop;

  private:
    std::shared_ptr<FakeAccess> access_;
    ScopeCache cache_;
    CallScope scope_;
};

struct ArgumentCase {
    const char* command;
    oriel::InvokeBody body;
    const char* error;
};

class ArgumentTexts : public CommandFixture, public testing::WithParamInterface<ArgumentCase> {};

TEST_P(ArgumentTexts, the_first_argument_that_fails_answers_the_call) {
    const ArgumentCase& c = GetParam();
    const std::string command = c.command;
    oriel::Expected<void> result = command == "open_url"    ? open_url(c.body)
                                   : command == "open_path" ? open_path(c.body)
                                                            : reveal(c.body);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, c.error);
    EXPECT_TRUE(desktop.calls().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentTexts,
    testing::Values(
        ArgumentCase{"open_url", Json::object(),
                     "invalid args `url` for command `open_url`: command open_url missing "
                     "required key url"},
        ArgumentCase{"open_url", Json::array(),
                     "invalid args `url` for command `open_url`: command open_url missing "
                     "required key url"},
        ArgumentCase{"open_url", Json{{"url", 5}},
                     "invalid args `url` for command `open_url`: invalid type: integer `5`, "
                     "expected a string"},
        ArgumentCase{"open_url", Json{{"url", nullptr}},
                     "invalid args `url` for command `open_url`: invalid type: null, expected a "
                     "string"},
        ArgumentCase{"open_url", Json{{"url", 1}, {"with", 2}},
                     "invalid args `url` for command `open_url`: invalid type: integer `1`, "
                     "expected a string"},
        ArgumentCase{"open_url", Json{{"url", "https://example.com/"}, {"with", true}},
                     "invalid args `with` for command `open_url`: invalid type: boolean `true`, "
                     "expected a string"},
        ArgumentCase{"open_url", oriel::Bytes{1, 2, 3},
                     "invalid args `url` for command `open_url`: command open_url expected a "
                     "value for key url but the IPC call used a bytes payload"},
        ArgumentCase{"open_path", Json::object(),
                     "invalid args `path` for command `open_path`: command open_path missing "
                     "required key path"},
        ArgumentCase{"open_path", Json{{"path", Json::array()}},
                     "invalid args `path` for command `open_path`: invalid type: sequence, "
                     "expected a string"},
        ArgumentCase{"open_path", Json{{"path", "/x"}, {"with", Json::object()}},
                     "invalid args `with` for command `open_path`: invalid type: map, expected "
                     "a string"},
        ArgumentCase{"reveal_item_in_dir", Json::object(),
                     "invalid args `paths` for command `reveal_item_in_dir`: command "
                     "reveal_item_in_dir missing required key paths"},
        ArgumentCase{"reveal_item_in_dir", Json{{"paths", "/x"}},
                     "invalid args `paths` for command `reveal_item_in_dir`: invalid type: "
                     "string \"/x\", expected a sequence"},
        ArgumentCase{"reveal_item_in_dir", Json{{"paths", nullptr}},
                     "invalid args `paths` for command `reveal_item_in_dir`: invalid type: null, "
                     "expected a sequence"},
        ArgumentCase{"reveal_item_in_dir", Json{{"paths", Json::array({"/a", 1.5})}},
                     "invalid args `paths` for command `reveal_item_in_dir`: invalid type: "
                     "floating point `1.5`, expected path string"},
        // The system receives text only up to a NUL, so a check of the whole text would judge
        // another address or path than the one opened.
        ArgumentCase{"open_url", Json{{"url", std::string("https://example.com/\0x.evil", 27)}},
                     "invalid args `url` for command `open_url`: the text holds a NUL character"},
        ArgumentCase{"open_url",
                     Json{{"url", "https://example.com/"}, {"with", std::string("firefox\0", 8)}},
                     "invalid args `with` for command `open_url`: the text holds a NUL character"},
        ArgumentCase{"open_path", Json{{"path", std::string("/tmp/a\0.txt", 11)}},
                     "invalid args `path` for command `open_path`: the text holds a NUL character"},
        ArgumentCase{"open_path", Json{{"path", "/tmp/a"}, {"with", std::string("\0", 1)}},
                     "invalid args `with` for command `open_path`: the text holds a NUL character"},
        ArgumentCase{"reveal_item_in_dir",
                     Json{{"paths", Json::array({"/tmp/a", std::string("/etc/passwd\0x", 13)})}},
                     "invalid args `paths` for command `reveal_item_in_dir`: the text holds a NUL "
                     "character"},
        ArgumentCase{"reveal_item_in_dir", oriel::Bytes{},
                     "invalid args `paths` for command `reveal_item_in_dir`: command "
                     "reveal_item_in_dir expected a value for key paths but the IPC call used "
                     "a bytes payload"}),
    ::testing_support::case_names([](const ArgumentCase& c) {
        return std::string(c.command) + " " + c.error;
    }));

struct UrlCase {
    Json body;
    const char* error; // null: opened
};

class OpenUrl : public CommandFixture, public testing::WithParamInterface<UrlCase> {};

TEST_P(OpenUrl, opens_allowed_addresses_unchanged_and_refuses_the_rest) {
    const UrlCase& c = GetParam();
    auto result = open_url(c.body);
    const auto calls = desktop.calls();
    if (c.error) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, c.error);
        EXPECT_TRUE(calls.empty());
        return;
    }
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, Kind::open_address);
    EXPECT_EQ(calls[0].target, c.body["url"].get<std::string>());
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenUrl,
    testing::Values(
        UrlCase{{{"url", "https://example.com/a?b=c#d"}}, nullptr},
        UrlCase{{{"url", "http://localhost:3000/"}}, nullptr},
        UrlCase{{{"url", "mailto:someone@example.com?subject=Hi%20there"}}, nullptr},
        UrlCase{{{"url", "tel:+1-555-0100"}}, nullptr},
        UrlCase{{{"url", "https://example.com/"}, {"with", nullptr}}, nullptr},
        UrlCase{{{"url", "https://example.com/"}, {"extra", 1}}, nullptr},
        // Shell metacharacters are part of the address and reach the handler unchanged.
        UrlCase{{{"url", "https://example.com/$(touch /tmp/x);`id`;echo 'a\"b'|cat&"}}, nullptr},
        UrlCase{{{"url", "HTTPS://EXAMPLE.COM/"}}, "Not allowed to open url HTTPS://EXAMPLE.COM/"},
        UrlCase{{{"url", "file:///etc/passwd"}}, "Not allowed to open url file:///etc/passwd"},
        UrlCase{{{"url", "/etc/passwd"}}, "Not allowed to open url /etc/passwd"},
        UrlCase{{{"url", ""}}, "Not allowed to open url "},
        UrlCase{{{"url", "https://example.com/"}, {"with", "firefox"}},
                "Not allowed to open url https://example.com/ with firefox"},
        UrlCase{{{"url", "https://example.com/"}, {"with", ""}},
                "Not allowed to open url https://example.com/ with "}),
    ::testing_support::case_names([](const UrlCase& c) { return c.body.dump(); }));

TEST_F(OpenUrl, a_program_that_an_entry_names_is_started_with_the_address) {
    use_scope({{{{"url", "https://*"}, {"with", "firefox"}}}, {}});
    auto result = open_url(Json{{"url", "https://example.com/"}, {"with", "firefox"}});
    ASSERT_TRUE(result) << result.error().message;
    const auto calls = desktop.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, Kind::open_with);
    EXPECT_EQ(calls[0].program, "firefox");
    EXPECT_EQ(calls[0].target, "https://example.com/");
}

TEST_F(OpenUrl, a_failed_opening_answers_the_system_error) {
    desktop.set_open_failure("Permission denied (os error 13)");
    auto result = open_url(Json{{"url", "https://example.com/"}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Permission denied (os error 13)");
}

class OpenPath : public CommandFixture {};

TEST_F(OpenPath, no_path_is_allowed_by_the_application_scope) {
    desktop.add_path("/home/u/a.txt", "/home/u/a.txt");
    auto plain = open_path(Json{{"path", "/home/u/a.txt"}});
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error().message, "Not allowed to open path /home/u/a.txt");
    auto with = open_path(Json{{"path", "/home/u/a.txt"}, {"with", "gedit"}});
    ASSERT_FALSE(with);
    EXPECT_EQ(with.error().message, "Not allowed to open path /home/u/a.txt with gedit");
    EXPECT_TRUE(desktop.calls().empty());
}

TEST_F(OpenPath, a_granted_path_entry_opens_the_checked_path) {
    use_scope(
        {{{{"path", "$HOME/Documents/**"}}, {{"path", "$HOME/Pictures/*"}, {"with", "gimp"}}}, {}});
    desktop.add_path("/home/u/Documents/a.txt", "/home/u/Documents/a.txt");
    desktop.add_path("/home/u/Pictures/p.png", "/home/u/Pictures/p.png");
    ASSERT_TRUE(open_path(Json{{"path", "/home/u/Documents/a.txt"}}));
    ASSERT_TRUE(open_path(Json{{"path", "/home/u/Pictures/p.png"}, {"with", "gimp"}}));
    auto refused = open_path(Json{{"path", "/home/u/Documents/a.txt"}, {"with", "gimp"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "Not allowed to open path /home/u/Documents/a.txt with gimp");
    const auto calls = desktop.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, Kind::open_default);
    EXPECT_EQ(calls[0].target, "/home/u/Documents/a.txt");
    EXPECT_EQ(calls[1].kind, Kind::open_with);
    EXPECT_EQ(calls[1].program, "gimp");
    EXPECT_EQ(calls[1].target, "/home/u/Pictures/p.png");
}

TEST_F(OpenPath, the_canonical_path_is_checked_so_dots_and_links_lead_nowhere) {
    use_scope({{{{"path", "$HOME/Documents/**"}}}, {}});
    desktop.add_path("/home/u/Documents/../.ssh/id", "/home/u/.ssh/id");
    desktop.add_path("/home/u/Documents/link", "/etc/shadow");
    for (const char* path : {"/home/u/Documents/../.ssh/id", "/home/u/Documents/link",
                             "/home/u/Documents/../../../etc/missing", "../Music/x"}) {
        auto result = open_path(Json{{"path", path}});
        ASSERT_FALSE(result) << path;
        EXPECT_EQ(result.error().message, std::string("Not allowed to open path ") + path);
    }
    EXPECT_TRUE(desktop.calls().empty());
}

// The system is handed the path that passed the check, not the page's text: a link changed
// after the check, or a text that the system reads otherwise, must not open another file.
TEST_F(OpenPath, what_is_opened_is_what_was_checked) {
    use_scope({{{{"path", "$HOME/Documents/**"}}}, {}});
    desktop.add_path("/home/u/Documents/link", "/home/u/Documents/real/a.txt");
    desktop.add_path("a.txt", "/home/u/Documents/a.txt");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/u/Documents/link", "/home/u/Documents/real/a.txt"},
        {"a.txt", "/home/u/Documents/a.txt"},
        // Not there: its text made absolute and normal, as it was checked.
        {"new/./file.txt", "/home/u/Documents/new/file.txt"},
        {"/home/u/Documents/x/../y//z", "/home/u/Documents/y/z"},
    };
    for (const auto& [sent, opened] : cases)
        ASSERT_TRUE(open_path(Json{{"path", sent}})) << sent;
    const auto calls = desktop.calls();
    ASSERT_EQ(calls.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(calls[i].target, cases[i].second) << cases[i].first;
}

TEST_F(OpenPath, a_scope_that_cannot_be_built_answers_its_text) {
    use_scope({{{{"path", "$PICTURE/*"}}}, {}});
    auto result = open_path(Json{{"path", "/home/u/Pictures/p.png"}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message,
              "Unknown path variable $PICTURE in the scope path $PICTURE/*");
}

TEST_F(OpenPath, app_variables_use_the_identifier) {
    PlatformFolders folders;
    folders.data = "/home/u/.local/share";
    desktop.set_folders(folders);
    use_scope({{{{"path", "$APPDATA/*"}}}, {}});
    desktop.add_path("/home/u/.local/share/com.example.app/x",
                     "/home/u/.local/share/com.example.app/x");
    desktop.add_path("/home/u/.local/share/other/x", "/home/u/.local/share/other/x");
    EXPECT_TRUE(open_path(Json{{"path", "/home/u/.local/share/com.example.app/x"}}));
    EXPECT_FALSE(open_path(Json{{"path", "/home/u/.local/share/other/x"}}));
}

TEST(OpenPathOnWindows, patterns_and_paths_in_windows_notation) {
    RecordingDesktop desktop(PathStyle::windows);
    PlatformFolders folders;
    folders.home = "C:\\Users\\u";
    desktop.set_folders(folders);
    desktop.set_current_directory("C:\\Users\\u");
    desktop.add_path("C:\\Users\\u\\Documents\\a.txt", "C:\\Users\\u\\Documents\\a.txt");
    auto access = std::make_shared<FakeAccess>();
    access->opener_scope.allow = {{{"path", "$HOME/Documents/*"}}};
    ScopeCache cache;
    const CallScope scope = gather_call_scope(access, {local_entry()}, cache);
    EXPECT_TRUE(run_open_path(Json{{"path", "C:\\Users\\u\\Documents\\a.txt"}}, "open_path", scope,
                              desktop, "app"));
    EXPECT_TRUE(
        run_open_path(Json{{"path", "Documents\\new.txt"}}, "open_path", scope, desktop, "app"));
    EXPECT_FALSE(run_open_path(Json{{"path", "D:\\Users\\u\\Documents\\a.txt"}}, "open_path", scope,
                               desktop, "app"));
    // "C:Documents\x" is below drive C's current folder: checked and opened as that path.
    EXPECT_TRUE(
        run_open_path(Json{{"path", "C:Documents\\x"}}, "open_path", scope, desktop, "app"));
    const auto calls = desktop.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].target, "C:\\Users\\u\\Documents\\a.txt");
    EXPECT_EQ(calls[1].target, "C:\\Users\\u\\Documents\\new.txt");
    EXPECT_EQ(calls[2].target, "C:\\Users\\u\\Documents\\x");
}

class Reveal : public CommandFixture {};

TEST_F(Reveal, one_file_is_one_group) {
    desktop.add_path("/home/u/a.txt", "/home/u/a.txt");
    ASSERT_TRUE(reveal(Json{{"paths", {"/home/u/a.txt"}}}));
    const auto calls = desktop.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, Kind::reveal);
    ASSERT_EQ(calls[0].groups.size(), 1u);
    EXPECT_EQ(calls[0].groups[0].parent, "/home/u");
    EXPECT_EQ(calls[0].groups[0].items, (std::vector<std::string>{"/home/u/a.txt"}));
}

TEST_F(Reveal, canonical_paths_are_grouped_by_their_folder) {
    desktop.add_path("a.txt", "/home/u/Documents/a.txt");
    desktop.add_path("/tmp/link", "/srv/data/b.txt");
    desktop.add_path("../Documents/c.txt", "/home/u/Documents/c.txt");
    ASSERT_TRUE(reveal(Json{{"paths", {"a.txt", "/tmp/link", "../Documents/c.txt"}}}));
    const auto calls = desktop.calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].groups.size(), 2u);
    EXPECT_EQ(calls[0].groups[0].parent, "/home/u/Documents");
    EXPECT_EQ(calls[0].groups[0].items,
              (std::vector<std::string>{"/home/u/Documents/a.txt", "/home/u/Documents/c.txt"}));
    EXPECT_EQ(calls[0].groups[1].parent, "/srv/data");
    EXPECT_EQ(calls[0].groups[1].items, (std::vector<std::string>{"/srv/data/b.txt"}));
}

TEST_F(Reveal, an_empty_list_succeeds_and_shows_nothing) {
    ASSERT_TRUE(reveal(Json{{"paths", Json::array()}}));
    EXPECT_TRUE(desktop.calls().empty());
}

TEST_F(Reveal, the_first_path_that_cannot_be_made_canonical_answers_its_error) {
    desktop.add_path("/home/u/a.txt", "/home/u/a.txt");
    desktop.fail_path("/home/u/locked/b", "Permission denied (os error 13)");
    auto result = reveal(Json{{"paths", {"/home/u/a.txt", "/home/u/missing", "/home/u/locked/b"}}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "No such file or directory (os error 2)");
    auto locked = reveal(Json{{"paths", {"/home/u/locked/b", "/home/u/missing"}}});
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().message, "Permission denied (os error 13)");
    EXPECT_TRUE(desktop.calls().empty());
}

TEST_F(Reveal, a_root_has_no_parent) {
    desktop.add_path("/", "/");
    desktop.add_path("/home/u/a.txt", "/home/u/a.txt");
    auto result = reveal(Json{{"paths", {"/home/u/a.txt", "/"}}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Path doesn't have a parent: /");
    EXPECT_TRUE(desktop.calls().empty());
}

} // namespace
} // namespace pelmarin::opener
