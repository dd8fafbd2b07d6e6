#include "startup/env_file.h"
#include "startup/env_file_trust.h"
#include "startup/environment_budget.h"
#include "startup/memory_environment.h"
#include "test_support.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelmarin {
namespace {

namespace fs = std::filesystem;
using testing::run_in_child;
using testing::TemporaryDirectory;
using testing::write_file;
using Variables = MemoryEnvironment::Variables;

constexpr std::uint32_t user = 1000;
constexpr std::uint32_t other_user = 1001;

struct TrustCase {
    const char* name;
    FileOwnership file;
    bool trusted;
};

class EnvFileTrust : public ::testing::TestWithParam<TrustCase> {};

TEST_P(EnvFileTrust, only_the_users_or_the_administrators_unshared_file_is_used) {
    EXPECT_EQ(is_trusted_env_file(GetParam().file, user), GetParam().trusted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EnvFileTrust,
    ::testing::Values(TrustCase{"own", {user, 0644}, true},
                      TrustCase{"own_private", {user, 0600}, true},
                      TrustCase{"own_read_only", {user, 0400}, true},
                      TrustCase{"own_executable", {user, 0755}, true},
                      TrustCase{"administrators", {administrator_user, 0644}, true},
                      TrustCase{"own_setuid_bits", {user, 04644}, true},
                      TrustCase{"other_users", {other_user, 0644}, false},
                      TrustCase{"other_users_private", {other_user, 0600}, false},
                      TrustCase{"own_group_writable", {user, 0664}, false},
                      TrustCase{"own_world_writable", {user, 0646}, false},
                      TrustCase{"own_writable_by_all", {user, 0666}, false},
                      TrustCase{"administrators_world_writable", {administrator_user, 0666}, false},
                      TrustCase{"administrators_group_writable", {administrator_user, 0620}, false},
                      TrustCase{"sticky_world_writable", {user, 01777}, false}),
    [](const ::testing::TestParamInfo<TrustCase>& info) { return std::string(info.param.name); });

TEST(EnvFileTrust, the_administrator_trusts_only_own_files_too) {
    EXPECT_TRUE(is_trusted_env_file({administrator_user, 0600}, administrator_user));
    EXPECT_FALSE(is_trusted_env_file({user, 0600}, administrator_user));
}

struct FitCase {
    const char* name;
    std::size_t used;
    std::size_t capacity;
    std::size_t old_entry;
    std::size_t new_entry;
    bool fits;
};

class EnvironmentBudget : public ::testing::TestWithParam<FitCase> {};

TEST_P(EnvironmentBudget, a_variable_fits_while_the_environment_stays_within_capacity) {
    const FitCase& c = GetParam();
    EXPECT_EQ(environment_fits(c.used, c.capacity, c.old_entry, c.new_entry), c.fits);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EnvironmentBudget,
    ::testing::Values(FitCase{"room_left", 100, 1000, 0, 100, true},
                      FitCase{"exactly_full", 900, 1000, 0, 100, true},
                      FitCase{"one_byte_over", 901, 1000, 0, 100, false},
                      FitCase{"already_over", 2000, 1000, 0, 1, false},
                      FitCase{"replacement_that_grows_within", 950, 1000, 40, 90, true},
                      FitCase{"replacement_that_grows_past", 950, 1000, 40, 91, false},
                      FitCase{"replacement_that_shrinks_when_over", 2000, 1000, 50, 20, true},
                      FitCase{"no_capacity", 0, 0, 0, 1, false},
                      FitCase{"huge_entry", 10, 1000, 0, SIZE_MAX, false}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST(EnvironmentBudget, entries_count_text_terminator_and_pointer) {
    EXPECT_EQ(environment_entry_size("A", "1"), 4 + sizeof(char*));
    EXPECT_EQ(environment_entry_size("NAME", ""), 6 + sizeof(char*));
}

TEST(EnvironmentBudget, capacity_keeps_room_for_arguments) {
    EXPECT_EQ(environment_capacity(2 * 1024 * 1024), 2 * 1024 * 1024 - environment_reserve);
    EXPECT_EQ(environment_capacity(environment_reserve), 0u);
    EXPECT_EQ(environment_capacity(4096), 0u);
}

TEST(EnvironmentBudget, loading_stops_at_the_first_assignment_that_does_not_fit) {
    MemoryEnvironment environment{{"KEPT", "x"}};
    const std::size_t start = environment.used_size();
    environment.set_capacity(start + 2 * environment_entry_size("A", "1"));

    const auto result = parse_env_text("A=1\nKEPT=ignored\nB=1\nC=1\nD=1\n", environment);

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, EnvFileErrorKind::environment_full);
    EXPECT_EQ(result.error().line, "C=1");
    EXPECT_EQ(environment.variables(), (Variables{{"A", "1"}, {"B", "1"}, {"KEPT", "x"}}));
}

TEST(EnvironmentBudget, a_name_longer_than_a_value_may_be_is_skipped) {
    MemoryEnvironment environment;
    const std::string name(max_env_value_size + 1, 'N');

    const auto result = parse_env_text(name + "=1\nA=2\n", environment);

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(environment.variables(), (Variables{{"A", "2"}}));
}

// Who owns a planted file and how its mode is set, for the search below.
struct PlantedCase {
    const char* name;
    uid_t owner;
    fs::perms mode;
    bool used;
};

class PlantedEnvFile : public ::testing::TestWithParam<PlantedCase> {};

// The tests run as the administrator, who may give files away; the search runs in a child
// that has become an ordinary user, as the program would run.
TEST_P(PlantedEnvFile, a_file_of_someone_else_or_writable_by_others_is_passed_over) {
    const PlantedCase& c = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files to other users needs the administrator";
    TemporaryDirectory tree;
    const fs::path root = tree.path();
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    constexpr uid_t runner = 65534;
    const fs::path outer = root / "home";
    const fs::path inner = outer / "shared" / "work";
    fs::create_directories(inner);
    for (const fs::path& folder : {outer, outer / "shared", inner})
        fs::permissions(folder, fs::perms::all);
    write_file(outer / ".env", "TRUSTED=1\n");
    ASSERT_EQ(::chown((outer / ".env").c_str(), runner, runner), 0);
    write_file(outer / "shared" / ".env", "PLANTED=1\nLD_PRELOAD=/tmp/evil.so\n");
    ASSERT_EQ(::chown((outer / "shared" / ".env").c_str(), c.owner, c.owner), 0);
    fs::permissions(outer / "shared" / ".env", c.mode);

    const std::string outcome = run_in_child([&]() -> std::string {
        if (::setgroups(0, nullptr) != 0 || ::setgid(runner) != 0 || ::setuid(runner) != 0)
            return "<could not drop privileges>";
        MemoryEnvironment environment;
        const auto result = load_env_file(environment, inner);
        if (!result)
            return "failed: " + result.error().message;
        std::string names;
        for (const auto& [name, value] : environment.variables())
            names += name + " ";
        return result->filename().string() + " from " + result->parent_path().filename().string() +
               ": " + names;
    });

    EXPECT_EQ(outcome,
              c.used ? ".env from shared: LD_PRELOAD PLANTED " : ".env from home: TRUSTED ");
}

constexpr fs::perms rw_r_r =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;

INSTANTIATE_TEST_SUITE_P(
    Table, PlantedEnvFile,
    ::testing::Values(
        PlantedCase{"own", 65534, rw_r_r, true}, PlantedCase{"administrators", 0, rw_r_r, true},
        PlantedCase{"another_users", 4242, rw_r_r, false},
        PlantedCase{"another_users_unreadable", 4242, fs::perms::owner_read, false},
        PlantedCase{"own_writable_by_others", 65534, rw_r_r | fs::perms::others_write, false},
        PlantedCase{"own_writable_by_the_group", 65534, rw_r_r | fs::perms::group_write, false},
        PlantedCase{"administrators_writable_by_all", 0, fs::perms::all, false}),
    [](const ::testing::TestParamInfo<PlantedCase>& info) { return std::string(info.param.name); });

// Links that a second local user plants in a shared folder (mode 1777, as /tmp) on the way up
// from the working directory: to a file of the user's own, to one of the administrator's, or
// to itself. None is loaded, and none keeps the user's own file further up from being used.
TEST(PlantedEnvLink, a_link_of_another_user_is_passed_over) {
    testing::SecondAccount planter;
    if (!planter.made())
        GTEST_SKIP() << planter.why_not();
    TemporaryDirectory tree;
    const fs::path root = tree.path();
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    constexpr uid_t runner = 65534;
    const fs::path home = root / "home";
    const fs::path shared = home / "shared";
    fs::create_directories(shared);
    fs::permissions(home, fs::perms::all);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    write_file(home / ".env", "TRUSTED=1\n");
    ASSERT_EQ(::chown((home / ".env").c_str(), runner, runner), 0);
    write_file(root / "mine", "MINE=1\nLD_PRELOAD=/tmp/planted.so\n");
    ASSERT_EQ(::chown((root / "mine").c_str(), runner, runner), 0);
    write_file(root / "administrators", "ADMIN=1\n");

    // (case, where the link points)
    const std::pair<const char*, fs::path> links[] = {
        {"to_the_users_own_file", root / "mine"},
        {"to_the_administrators_file", root / "administrators"},
        {"to_itself", ".env"},
    };
    for (const auto& [name, target] : links) {
        SCOPED_TRACE(name);
        const fs::path work = shared / name;
        fs::create_directories(work);
        fs::permissions(work, fs::perms::all);
        fs::create_symlink(target, work / ".env");
        ASSERT_EQ(::lchown((work / ".env").c_str(), planter.uid(), planter.gid()), 0);

        const std::string outcome = run_in_child([&]() -> std::string {
            if (::setgroups(0, nullptr) != 0 || ::setgid(runner) != 0 || ::setuid(runner) != 0)
                return "<could not drop privileges>";
            MemoryEnvironment environment;
            const auto result = load_env_file(environment, work);
            if (!result)
                return "failed: " + result.error().message;
            std::string names;
            for (const auto& [variable, value] : environment.variables())
                names += variable + " ";
            return result->string() + ": " + names;
        });

        EXPECT_EQ(outcome, (home / ".env").string() + ": TRUSTED ");
    }
}

// A file that fills the environment must still leave a process able to start children: the
// web engine starts its own processes with the environment it inherits.
TEST(EnvFileSize, a_file_of_two_megabytes_of_assignments_leaves_room_to_start_a_process) {
    TemporaryDirectory tree;
    std::string text;
    for (int index = 0; text.size() < 2 * 1024 * 1024; ++index)
        text += "PELMARIN_FILL_" + std::to_string(index) + "=some-value-of-a-line\n";
    write_file(tree.path() / ".env", text);

    const std::string outcome = run_in_child([&]() -> std::string {
        if (::chdir(tree.path().c_str()) != 0)
            return "<chdir failed>";
        const auto result = load_env_file();
        if (result || result.error().kind != EnvFileErrorKind::environment_full)
            return "<the load did not stop at the capacity: " +
                   (result ? result->string() : result.error().message) + ">";
        if (::getenv("PELMARIN_FILL_0") == nullptr)
            return "<the first lines were not applied>";
        const pid_t child = ::fork();
        if (child == 0) {
            char* const arguments[] = {const_cast<char*>("/bin/true"), nullptr};
            ::execv("/bin/true", arguments);
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "started" : "could not start";
    });

    EXPECT_EQ(outcome, "started");
}

// The process environment finds what the file set, and what it held before, by name.
TEST(EnvFileSize, the_process_environment_sees_each_assignment_and_keeps_inherited_values) {
    TemporaryDirectory tree;
    write_file(tree.path() / ".env",
               "PELMARIN_A=1\nPELMARIN_B=${PELMARIN_A}-2\nPELMARIN_KEPT=no\n");

    const std::string outcome = run_in_child([&]() -> std::string {
        ::setenv("PELMARIN_KEPT", "yes", 1);
        ::setenv("PELMARIN_BAD", "\xff", 1);
        if (::chdir(tree.path().c_str()) != 0)
            return "<chdir failed>";
        if (!load_env_file())
            return "<load failed>";
        // A later setenv by anyone else keeps working on top.
        ::setenv("PELMARIN_LATER", "3", 1);
        std::string seen;
        for (const char* name : {"PELMARIN_A", "PELMARIN_B", "PELMARIN_KEPT", "PELMARIN_LATER"}) {
            const char* value = ::getenv(name);
            seen += std::string(name) + "=" + (value ? value : "<unset>") + " ";
        }
        return seen;
    });

    EXPECT_EQ(outcome, "PELMARIN_A=1 PELMARIN_B=1-2 PELMARIN_KEPT=yes PELMARIN_LATER=3 ");
}

} // namespace
} // namespace pelmarin
