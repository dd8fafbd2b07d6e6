#include "commands/opener/fs_scope.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

namespace pelmarin::opener {
namespace {

PlatformFolders linux_folders() {
    PlatformFolders folders;
    folders.home = "/home/u";
    folders.temp = "/tmp";
    folders.data = "/home/u/.local/share";
    folders.local_data = "/home/u/.local/share";
    folders.config = "/home/u/.config";
    folders.cache = "/home/u/.cache";
    folders.desktop = "/home/u/Desktop";
    folders.documents = "/home/u/Documents";
    folders.downloads = "/home/u/Downloads";
    folders.pictures = "/home/u/Pictures";
    folders.music = "/home/u/Music";
    folders.videos = "/home/u/Videos";
    folders.public_share = "/home/u/Public";
    folders.templates = "/home/u/Templates";
    return folders;
}

TEST(BaseDirectories, every_documented_variable_from_the_folders) {
    const BaseDirectories directories =
        derive_base_directories(linux_folders(), "com.example.app", PathStyle::posix);
    const BaseDirectories expected = {
        {"HOME", "/home/u"},
        {"TEMP", "/tmp"},
        {"DATA", "/home/u/.local/share"},
        {"LOCALDATA", "/home/u/.local/share"},
        {"CONFIG", "/home/u/.config"},
        {"CACHE", "/home/u/.cache"},
        {"APPDATA", "/home/u/.local/share/com.example.app"},
        {"APPLOCALDATA", "/home/u/.local/share/com.example.app"},
        {"APPCONFIG", "/home/u/.config/com.example.app"},
        {"APPCACHE", "/home/u/.cache/com.example.app"},
        {"APPLOG", "/home/u/.local/share/com.example.app/logs"},
        {"DESKTOP", "/home/u/Desktop"},
        {"DOCUMENT", "/home/u/Documents"},
        {"DOWNLOAD", "/home/u/Downloads"},
        {"PICTURE", "/home/u/Pictures"},
        {"AUDIO", "/home/u/Music"},
        {"VIDEO", "/home/u/Videos"},
        {"PUBLIC", "/home/u/Public"},
        {"TEMPLATE", "/home/u/Templates"},
    };
    EXPECT_EQ(directories, expected);
}

TEST(BaseDirectories, unknown_or_relative_folders_and_a_missing_identifier_leave_variables_out) {
    PlatformFolders folders;
    folders.home = "/home/u";
    folders.temp = "relative/tmp";
    folders.data = "/data";
    const BaseDirectories directories = derive_base_directories(folders, "", PathStyle::posix);
    EXPECT_EQ(directories, (BaseDirectories{{"HOME", "/home/u"}, {"DATA", "/data"}}));
}

TEST(BaseDirectories, windows_folders_join_with_backslashes) {
    PlatformFolders folders;
    folders.local_data = "C:\\Users\\u\\AppData\\Local";
    const BaseDirectories directories =
        derive_base_directories(folders, "com.example.app", PathStyle::windows);
    EXPECT_EQ(directories.at("APPLOG"), "C:\\Users\\u\\AppData\\Local\\com.example.app\\logs");
}

struct TrailingSeparatorCase {
    const char* folder;
    PathStyle style;
    const char* temp;
    const char* app_data;
};

class FolderWithTrailingSeparator : public testing::TestWithParam<TrailingSeparatorCase> {};

// The system's temporary folder on Windows ends in "\\"; no base directory does, except a
// root, whose separator is part of it.
TEST_P(FolderWithTrailingSeparator, is_given_without_it_unless_it_is_a_root) {
    const TrailingSeparatorCase& c = GetParam();
    PlatformFolders folders;
    folders.temp = c.folder;
    folders.data = c.folder;
    const BaseDirectories directories =
        derive_base_directories(folders, "com.example.app", c.style);
    EXPECT_EQ(directories.at("TEMP"), c.temp);
    EXPECT_EQ(directories.at("APPDATA"), c.app_data);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FolderWithTrailingSeparator,
    testing::Values(
        TrailingSeparatorCase{"C:\\Users\\u\\AppData\\Local\\Temp\\", PathStyle::windows,
                              "C:\\Users\\u\\AppData\\Local\\Temp",
                              "C:\\Users\\u\\AppData\\Local\\Temp\\com.example.app"},
        TrailingSeparatorCase{"C:\\Temp\\/\\", PathStyle::windows, "C:\\Temp",
                              "C:\\Temp\\com.example.app"},
        TrailingSeparatorCase{"C:\\Temp", PathStyle::windows, "C:\\Temp",
                              "C:\\Temp\\com.example.app"},
        TrailingSeparatorCase{"C:\\", PathStyle::windows, "C:\\", "C:\\com.example.app"},
        TrailingSeparatorCase{"\\\\server\\share\\tmp\\", PathStyle::windows,
                              "\\\\server\\share\\tmp", "\\\\server\\share\\tmp\\com.example.app"},
        TrailingSeparatorCase{"\\\\server\\share\\", PathStyle::windows, "\\\\server\\share\\",
                              "\\\\server\\share\\com.example.app"},
        TrailingSeparatorCase{"\\\\?\\C:\\Temp\\", PathStyle::windows, "\\\\?\\C:\\Temp",
                              "\\\\?\\C:\\Temp\\com.example.app"},
        TrailingSeparatorCase{"\\\\?\\C:\\", PathStyle::windows, "\\\\?\\C:\\",
                              "\\\\?\\C:\\com.example.app"},
        TrailingSeparatorCase{"/tmp//", PathStyle::posix, "/tmp", "/tmp/com.example.app"},
        TrailingSeparatorCase{"/", PathStyle::posix, "/", "/com.example.app"}),
    ::testing_support::case_names([](const TrailingSeparatorCase& c) { return c.folder; }));

struct ResolveCase {
    const char* pattern;
    const char* resolved; // null: fails with `error`
    const char* error;
};

class ResolvePathPattern : public testing::TestWithParam<ResolveCase> {};

TEST_P(ResolvePathPattern, replaces_the_variable_and_normalises) {
    const ResolveCase& c = GetParam();
    const BaseDirectories directories = {{"HOME", "/home/u"}, {"ODD", "/srv/a*b[1]"}};
    auto resolved = resolve_path_pattern(c.pattern, directories, PathStyle::posix);
    if (c.resolved) {
        ASSERT_TRUE(resolved) << resolved.error().message;
        EXPECT_EQ(*resolved, c.resolved);
    } else {
        ASSERT_FALSE(resolved);
        EXPECT_EQ(resolved.error().message, c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResolvePathPattern,
    testing::Values(
        ResolveCase{"$HOME", "/home/u", nullptr},
        ResolveCase{"$HOME/Documents/*", "/home/u/Documents/*", nullptr},
        ResolveCase{"$HOME/a/../b/./c", "/home/u/b/c", nullptr},
        ResolveCase{"/etc/*.conf", "/etc/*.conf", nullptr},
        // The folder's own special characters match literally.
        ResolveCase{"$ODD/*", "/srv/a[*]b[[]1]/*", nullptr},
        ResolveCase{"$NOPE/x", nullptr, "Unknown path variable $NOPE in the scope path $NOPE/x"},
        ResolveCase{"$HOMEX", nullptr, "Unknown path variable $HOMEX in the scope path $HOMEX"},
        ResolveCase{"$HOME.x", nullptr, "Unknown path variable in the scope path $HOME.x"},
        ResolveCase{"$/x", nullptr, "Unknown path variable in the scope path $/x"},
        ResolveCase{"relative/*", nullptr, "The scope path relative/* is not absolute"}),
    ::testing_support::case_names([](const ResolveCase& c) { return c.pattern; }));

TEST(FsScope, allow_and_deny_patterns_where_a_deny_wins) {
    const BaseDirectories directories = {{"HOME", "/home/u"}, {"TEMP", "/tmp"}};
    auto scope =
        FsScope::build({"$HOME/**", "$TEMP/*"}, {"$HOME/.ssh/**"}, directories, PathStyle::posix);
    ASSERT_TRUE(scope) << scope.error().message;
    EXPECT_TRUE(scope->is_allowed("/home/u/Documents/a.txt"));
    EXPECT_TRUE(scope->is_allowed("/tmp/x"));
    EXPECT_FALSE(scope->is_allowed("/tmp/d/x"));
    EXPECT_FALSE(scope->is_allowed("/home/u/.ssh/id_ed25519"));
    EXPECT_FALSE(scope->is_allowed("/home/other/x"));
    EXPECT_FALSE(scope->is_allowed("/home/u"));
}

TEST(FsScope, nothing_allowed_without_allow_patterns) {
    auto scope = FsScope::build({}, {}, {}, PathStyle::posix);
    ASSERT_TRUE(scope);
    EXPECT_FALSE(scope->is_allowed("/"));
    EXPECT_FALSE(scope->is_allowed("/home/u/a"));
}

TEST(FsScope, a_pattern_that_cannot_be_resolved_fails_the_build) {
    auto allow = FsScope::build({"$HOME/*"}, {}, {}, PathStyle::posix);
    ASSERT_FALSE(allow);
    EXPECT_EQ(allow.error().message, "Unknown path variable $HOME in the scope path $HOME/*");
    auto deny = FsScope::build({"/a/*"}, {"$DESKTOP/*"}, {}, PathStyle::posix);
    ASSERT_FALSE(deny);
    EXPECT_EQ(deny.error().message, "Unknown path variable $DESKTOP in the scope path $DESKTOP/*");
}

TEST(FsScope, windows_patterns_and_paths_take_either_slash) {
    const BaseDirectories directories = {{"HOME", "C:\\Users\\u"}};
    auto scope = FsScope::build({"$HOME/Documents/*"}, {"$HOME\\Documents\\secret.txt"},
                                directories, PathStyle::windows);
    ASSERT_TRUE(scope) << scope.error().message;
    EXPECT_TRUE(scope->is_allowed("C:\\Users\\u\\Documents\\a.txt"));
    EXPECT_TRUE(scope->is_allowed("C:/Users/u/Documents/a.txt"));
    EXPECT_FALSE(scope->is_allowed("C:\\Users\\u\\Documents\\secret.txt"));
    EXPECT_FALSE(scope->is_allowed("C:\\Users\\u\\Documents\\d\\a.txt"));
}

} // namespace
} // namespace pelmarin::opener
