#include "startup/env_file.h"
#include "startup/memory_environment.h"
#include "test_support.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace pelmarin {
namespace {

namespace fs = std::filesystem;
using testing::run_in_child;
using testing::TemporaryDirectory;
using testing::write_file;
using Variables = MemoryEnvironment::Variables;

class EnvFileSearch : public ::testing::Test {
  protected:
    fs::path root() const { return tree_.path(); }

    fs::path directory(const fs::path& relative) const {
        fs::create_directories(root() / relative);
        return root() / relative;
    }

  private:
    TemporaryDirectory tree_;
};

TEST_F(EnvFileSearch, file_in_a_parent_directory_is_loaded) {
    write_file(root() / ".env", "A=1\n");
    MemoryEnvironment environment;

    const auto result = load_env_file(environment, directory("a/b"));

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, root() / ".env");
    EXPECT_EQ(environment.variables(), (Variables{{"A", "1"}}));
}

TEST_F(EnvFileSearch, nearer_file_wins_and_the_farther_one_is_not_read) {
    write_file(root() / ".env", "OUTER=1\n");
    write_file(directory("a") / ".env", "INNER=1\n");
    MemoryEnvironment environment;

    const auto result = load_env_file(environment, directory("a/b"));

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, root() / "a" / ".env");
    EXPECT_EQ(environment.variables(), (Variables{{"INNER", "1"}}));
}

TEST_F(EnvFileSearch, start_directory_itself_is_searched_first) {
    write_file(root() / ".env", "OUTER=1\n");
    write_file(directory("a") / ".env", "INNER=1\n");

    const auto result = find_env_file(root() / "a");

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, root() / "a" / ".env");
}

TEST_F(EnvFileSearch, directory_named_env_is_passed_over) {
    write_file(root() / ".env", "A=1\n");
    directory("a/.env");

    const auto result = find_env_file(directory("a"));

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, root() / ".env");
}

// A link named ".env" is what another user can plant in a shared folder, pointing at a file
// that passes the ownership check (one of the user's own, or the administrator's); so no link
// is followed, whoever made it and wherever it points.
TEST_F(EnvFileSearch, symbolic_links_are_passed_over) {
    write_file(root() / ".env", "OUTER=1\n");
    write_file(root() / "real", "LINKED=1\n");
    // (case, where the link points)
    const std::pair<const char*, const char*> links[] = {
        {"to_a_file", "../real"},
        {"dangling", "../missing"},
        {"to_itself", ".env"},
    };
    for (const auto& [name, target] : links) {
        SCOPED_TRACE(name);
        fs::create_symlink(target, directory(name) / ".env");
        MemoryEnvironment environment;

        const auto result = load_env_file(environment, root() / name);

        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_EQ(*result, root() / ".env");
        EXPECT_EQ(environment.variables(), (Variables{{"OUTER", "1"}}));
    }
}

TEST_F(EnvFileSearch, path_through_a_file_counts_as_not_found) {
    // Asking for "file/sub/.env" fails with ENOTDIR, which the search treats like ENOENT.
    write_file(root() / ".env", "A=1\n");
    write_file(root() / "file", "");

    const auto result = find_env_file(root() / "file" / "sub");

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, root() / ".env");
}

TEST_F(EnvFileSearch, trailing_separator_in_start_directory) {
    write_file(root() / ".env", "A=1\n");

    const auto result = find_env_file((directory("a") / "").string());

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, root() / ".env");
}

TEST_F(EnvFileSearch, directory_that_cannot_be_searched_is_passed_over) {
    write_file(root() / ".env", "A=1\n");
    fs::permissions(root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const fs::path start = directory("locked/inner");
    fs::permissions(root() / "locked", fs::perms::owner_all);

    // Root may search any directory, so the child gives up its privileges first; the lookup of
    // "locked/inner/.env" then fails with EACCES.
    const std::string outcome = run_in_child([&]() -> std::string {
        if (::geteuid() == 0) {
            const gid_t nobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
                return "<could not drop privileges>";
            }
        } else {
            fs::permissions(root() / "locked", fs::perms::none);
        }
        MemoryEnvironment environment;
        const auto result = load_env_file(environment, start);
        if (result.has_value()) {
            return "loaded " + result->string();
        }
        return environment.variables().empty() ? "failed: " + result.error().message
                                               : "failed after setting variables";
    });

    // An entry that cannot be opened never ends the search: the file further up is used.
    EXPECT_EQ(outcome, "loaded " + (root() / ".env").string());
}

TEST_F(EnvFileSearch, no_file_up_to_the_root_is_path_not_found) {
    for (fs::path above = root(); above != above.parent_path(); above = above.parent_path()) {
        if (fs::exists(above.parent_path() / ".env")) {
            GTEST_SKIP() << "this machine has " << (above.parent_path() / ".env");
        }
    }
    MemoryEnvironment environment{{"KEPT", "1"}};

    const auto result = load_env_file(environment, directory("a/b"));

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, EnvFileErrorKind::io);
    EXPECT_EQ(result.error().message, "path not found");
    EXPECT_EQ(environment.variables(), (Variables{{"KEPT", "1"}}));
}

TEST_F(EnvFileSearch, file_is_read_across_buffer_boundaries) {
    // Enough lines to need several reads, with a value over lines somewhere in the middle, a
    // byte-order mark, CRLF line ends and no line break after the last line.
    std::string text = "\xEF\xBB\xBF";
    Variables expected;
    for (int index = 0; index < 20000; ++index) {
        const std::string name = "V" + std::to_string(index);
        if (index == 9000) {
            text += name + "=\"first\r\nsecond\"\r\n";
            expected[name] = "first\r\nsecond";
        } else {
            text += name + "=value" + std::to_string(index) + "\r\n";
            expected[name] = "value" + std::to_string(index);
        }
    }
    text += "LAST=1";
    expected["LAST"] = "1";
    write_file(root() / ".env", text);
    MemoryEnvironment environment;

    const auto result = load_env_file(environment, root());

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(environment.variables(), expected);
}

TEST_F(EnvFileSearch, failure_in_the_file_keeps_what_earlier_lines_set) {
    write_file(root() / ".env", "A=1\nB=\xff\nC=3\n");
    MemoryEnvironment environment;

    const auto result = load_env_file(environment, root());

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, EnvFileErrorKind::io);
    EXPECT_EQ(environment.variables(), (Variables{{"A", "1"}}));
}

} // namespace
} // namespace pelmarin
