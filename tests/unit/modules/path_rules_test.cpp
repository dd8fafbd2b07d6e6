#include "oriel/modules/path/path_rules.h"

#include <gtest/gtest.h>

namespace oriel::modules::path_rules {
namespace {

struct TextCase {
    const char* name;
    PathStyle style;
    std::string input;
    std::string expected;
};

std::string case_name(const testing::TestParamInfo<TextCase>& info) {
    return info.param.name;
}

constexpr PathStyle posix = PathStyle::posix;
constexpr PathStyle windows = PathStyle::windows;

class Normalize : public testing::TestWithParam<TextCase> {};

TEST_P(Normalize, gives_the_normal_form) {
    EXPECT_EQ(normalize(GetParam().input, GetParam().style), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Normalize,
    testing::Values(
        TextCase{"posix_empty", posix, "", "."}, TextCase{"posix_dot", posix, "./", "."},
        TextCase{"posix_dots_resolved", posix, "/a/./b/../c", "/a/c"},
        TextCase{"posix_repeated_separators", posix, "//a///b//", "/a/b"},
        TextCase{"posix_above_root_stays_at_root", posix, "/../../a", "/a"},
        TextCase{"posix_relative_keeps_leading_dotdot", posix, "../a/../../b", "../../b"},
        TextCase{"posix_relative_all_gone", posix, "a/..", "."},
        TextCase{"posix_backslash_is_a_letter", posix, "a\\b/../c", "c"},
        TextCase{"windows_drive", windows, "C:/a/./b/../c/", "C:\\a\\c"},
        TextCase{"windows_mixed_separators", windows, "a\\b/c", "a\\b\\c"},
        TextCase{"windows_above_drive_root", windows, "C:\\..\\x", "C:\\x"},
        TextCase{"windows_drive_relative", windows, "C:a\\..\\..\\b", "C:..\\b"},
        // Found by fuzzing: dropping the "." made a relative path a drive's
        // absolute one.
        TextCase{"windows_relative_element_like_a_drive", windows, ".\\\\\\C:\\b", ".\\C:\\b"},
        TextCase{"windows_relative_drive_after_dots", windows, "a\\..\\D:x", ".\\D:x"},
        TextCase{"windows_share", windows, "\\\\srv\\share\\a\\..", "\\\\srv\\share\\"},
        TextCase{"windows_root_of_current_drive", windows, "/a/b", "\\a\\b"}),
    case_name);

class Dirname : public testing::TestWithParam<TextCase> {};

TEST_P(Dirname, gives_the_folder) {
    auto result = dirname(GetParam().input, GetParam().style);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(*result, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Dirname,
                         testing::Values(TextCase{"posix_file", posix, "/a/b/c.txt", "/a/b"},
                                         TextCase{"posix_trailing_separator", posix, "/a/b/", "/a"},
                                         TextCase{"posix_top_level", posix, "/a", "/"},
                                         TextCase{"posix_root", posix, "/", "/"},
                                         TextCase{"posix_lone_element", posix, "a", "."},
                                         TextCase{"posix_relative", posix, "a/b", "a"},
                                         TextCase{"posix_doubled_separator", posix, "a//b", "a"},
                                         TextCase{"windows_file", windows, "C:\\a\\b.txt", "C:\\a"},
                                         TextCase{"windows_top_level", windows, "C:/a", "C:\\"},
                                         TextCase{"windows_drive_root", windows, "C:\\", "C:\\"},
                                         TextCase{"windows_drive_relative", windows, "C:a", "C:"},
                                         TextCase{"windows_share", windows, "\\\\srv\\share\\a",
                                                  "\\\\srv\\share\\"}),
                         case_name);

class Extname : public testing::TestWithParam<TextCase> {};

TEST_P(Extname, gives_the_extension) {
    auto result = extname(GetParam().input, GetParam().style);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(*result, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Extname,
    testing::Values(TextCase{"posix_simple", posix, "/a/b.txt", ".txt"},
                    TextCase{"posix_last_dot", posix, "a.tar.gz", ".gz"},
                    TextCase{"posix_none", posix, "/a/b", ""},
                    TextCase{"posix_dotfile", posix, "/home/.profile", ""},
                    TextCase{"posix_trailing_dot", posix, "a.", "."},
                    TextCase{"posix_dot_in_folder_only", posix, "/a.d/b", ""},
                    TextCase{"posix_dotdot", posix, "..", ""},
                    TextCase{"posix_trailing_separator", posix, "a.txt/", ".txt"},
                    TextCase{"windows_backslash", windows, "C:\\x\\y.PNG", ".PNG"},
                    TextCase{"windows_dot_in_folder_only", windows, "C:\\a.d\\b", ""}),
    case_name);

struct BasenameCase {
    const char* name;
    PathStyle style;
    std::string path;
    std::optional<std::string> ext;
    std::string expected;
};

class Basename : public testing::TestWithParam<BasenameCase> {};

TEST_P(Basename, gives_the_final_element) {
    const auto& c = GetParam();
    const std::optional<std::string_view> ext =
        c.ext ? std::optional<std::string_view>(*c.ext) : std::nullopt;
    EXPECT_EQ(basename(c.path, ext, c.style), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Basename,
    testing::Values(BasenameCase{"posix_file", posix, "/a/b.txt", {}, "b.txt"},
                    BasenameCase{"posix_ext_removed", posix, "/a/b.txt", ".txt", "b"},
                    BasenameCase{"posix_other_ext_kept", posix, "/a/b.txt", ".md", "b.txt"},
                    BasenameCase{"posix_ext_is_the_whole_name", posix, "/a/.txt", ".txt", ".txt"},
                    BasenameCase{"posix_ext_without_dot", posix, "a/notes", "es", "not"},
                    BasenameCase{"posix_trailing_separators", posix, "/a/b//", {}, "b"},
                    BasenameCase{"posix_root", posix, "/", {}, ""},
                    BasenameCase{"posix_empty", posix, "", {}, ""},
                    BasenameCase{"windows_backslash", windows, "C:\\x\\y.txt", {}, "y.txt"},
                    BasenameCase{"windows_drive_relative", windows, "C:y", {}, "y"},
                    BasenameCase{"windows_drive_root", windows, "C:\\", {}, ""},
                    BasenameCase{"posix_backslash_is_a_letter", posix, "C:\\x\\y", {}, "C:\\x\\y"}),
    [](const testing::TestParamInfo<BasenameCase>& info) { return std::string(info.param.name); });

TEST(PathRules, dirname_and_extname_refuse_the_empty_path) {
    for (PathStyle style : {posix, windows}) {
        auto folder = dirname("", style);
        ASSERT_FALSE(folder);
        EXPECT_EQ(folder.error().message, "the path is empty");
        auto extension = extname("", style);
        ASSERT_FALSE(extension);
        EXPECT_EQ(extension.error().message, "the path is empty");
    }
}

struct ListCase {
    const char* name;
    PathStyle style;
    std::vector<std::string> parts;
    std::string expected;
};

std::string list_case_name(const testing::TestParamInfo<ListCase>& info) {
    return info.param.name;
}

class Join : public testing::TestWithParam<ListCase> {};

TEST_P(Join, joins_and_normalises) {
    EXPECT_EQ(join(GetParam().parts, GetParam().style), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Join,
    testing::Values(
        ListCase{"posix_two", posix, {"/a", "b"}, "/a/b"},
        ListCase{"posix_dots", posix, {"/a", "./b", "../c"}, "/a/c"},
        ListCase{"posix_empty_parts_skipped", posix, {"", "a", "", "b"}, "a/b"},
        ListCase{"posix_nothing", posix, {}, "."},
        ListCase{"posix_absolute_later_part_appends", posix, {"/a", "/b"}, "/a/b"},
        ListCase{"posix_separators_not_doubled", posix, {"a/", "/b/"}, "a/b"},
        ListCase{"windows_two", windows, {"C:\\a", "b/c"}, "C:\\a\\b\\c"},
        ListCase{"windows_share", windows, {"\\\\server", "share", "f"}, "\\\\server\\share\\f"},
        // A rooted path and a relative one never make a share's root.
        ListCase{"windows_root_then_server_is_no_share",
                 windows,
                 {"\\", "server\\share"},
                 "\\server\\share"},
        ListCase{"windows_slashes_then_server_is_no_share",
                 windows,
                 {"/", "/server", "share"},
                 "\\server\\share"},
        // Found by fuzzing: the parts made an extended-length prefix.
        ListCase{"windows_root_then_question_mark_is_no_device_path",
                 windows,
                 {"\\", "?/p:65536\\"},
                 "\\?\\p:65536"}),
    list_case_name);

struct ResolveCase {
    const char* name;
    PathStyle style;
    std::vector<std::string> parts;
    std::string current_directory;
    std::string expected;
};

class Resolve : public testing::TestWithParam<ResolveCase> {};

TEST_P(Resolve, applies_each_part_to_the_working_directory) {
    const auto& c = GetParam();
    EXPECT_EQ(resolve(c.parts, c.current_directory, c.style), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Resolve,
    testing::Values(
        ResolveCase{"posix_nothing", posix, {}, "/work/dir", "/work/dir"},
        ResolveCase{"posix_relative", posix, {"a", "b/../c"}, "/work", "/work/a/c"},
        ResolveCase{"posix_absolute_starts_again", posix, {"a", "/etc", "x"}, "/work", "/etc/x"},
        ResolveCase{"posix_above_root", posix, {"../../../.."}, "/work", "/"},
        ResolveCase{"posix_empty_parts_skipped", posix, {"", "a"}, "/w", "/w/a"},
        ResolveCase{"windows_relative", windows, {"a\\b"}, "C:\\w", "C:\\w\\a\\b"},
        ResolveCase{"windows_other_drive", windows, {"D:\\x", "y"}, "C:\\w", "D:\\x\\y"},
        ResolveCase{"windows_root_of_current_drive", windows, {"\\top"}, "C:\\w", "C:\\top"},
        // Found by fuzzing: a share without a server counted as an absolute root, and the
        // result was "\\\x", which is not absolute.
        ResolveCase{"windows_share_without_server", windows, {"\\\\", "x"}, "C:\\w", "C:\\x"},
        ResolveCase{
            "windows_server_without_share", windows, {"\\\\s\\", "/", "x"}, "C:\\w", "C:\\x"},
        ResolveCase{"windows_repeated_separators", windows, {"\\\\\\top"}, "C:\\w", "C:\\top"},
        // A share's root and a device's name their place without a separator after them; they
        // were read as relative and put below the working directory.
        ResolveCase{"windows_share", windows, {"\\\\server\\share"}, "C:\\w", "\\\\server\\share"},
        ResolveCase{
            "windows_share_then_parts", windows, {"\\\\s\\sh", "a", ".."}, "C:\\w", "\\\\s\\sh\\"},
        ResolveCase{"windows_device", windows, {"\\\\.\\pipe"}, "C:\\w", "\\\\.\\pipe"},
        ResolveCase{"windows_extended_drive", windows, {"\\\\?\\C:", "x"}, "C:\\w", "\\\\?\\C:\\x"},
        // Found by fuzzing: a device root written with "/" was read as a share whose server is
        // "?", and once its separators were all "\" it read as an extended-length drive, so
        // ".." after it gave another root at once than part by part. The system reads such a
        // root as a device's, as it reads "\\.\".
        ResolveCase{"windows_device_root_written_with_slash_stays_a_device",
                    windows,
                    {"/\\?\\G:::7+....", "..", ".."},
                    "C:\\w",
                    "\\\\.\\G:::7+....\\"},
        ResolveCase{"windows_device_written_with_slashes",
                    windows,
                    {"//?/C:/x/../y"},
                    "C:\\w",
                    "\\\\.\\C:\\y"},
        ResolveCase{"windows_dot_device_written_with_slashes",
                    windows,
                    {"//./pipe/a", ".."},
                    "C:\\w",
                    "\\\\.\\pipe\\"},
        // Relative parts after an absolute one are applied together; parts with roots of their
        // own still act as each one alone would.
        ResolveCase{
            "posix_many_parts", posix, {"a", "b", "..", "c", "/x", "y", "../z"}, "/w", "/x/z"},
        ResolveCase{"windows_drive_relative_same_drive",
                    windows,
                    {"x", "C:y", "..\\z"},
                    "C:\\w",
                    "C:\\w\\x\\z"},
        ResolveCase{"windows_drive_relative_other_drive", windows, {"x", "D:y"}, "C:\\w", "D:\\y"},
        ResolveCase{
            "windows_rooted_after_parts", windows, {"x", "y", "\\z", "v"}, "C:\\w", "C:\\z\\v"},
        ResolveCase{"windows_extended_root_alone",
                    windows,
                    {"\\\\?\\", "a", "b"},
                    "C:\\w",
                    "\\\\?\\\\a\\b"}),
    [](const testing::TestParamInfo<ResolveCase>& info) { return std::string(info.param.name); });

TEST(PathRules, base_directory_names_are_the_page_names) {
    const std::vector<std::pair<std::string, std::string>> names = {
        {"Home", "HOME"},           {"Temp", "TEMP"},
        {"Data", "DATA"},           {"LocalData", "LOCALDATA"},
        {"Config", "CONFIG"},       {"Cache", "CACHE"},
        {"AppData", "APPDATA"},     {"AppLocalData", "APPLOCALDATA"},
        {"AppConfig", "APPCONFIG"}, {"AppCache", "APPCACHE"},
        {"AppLog", "APPLOG"},       {"Desktop", "DESKTOP"},
        {"Document", "DOCUMENT"},   {"Download", "DOWNLOAD"},
        {"Picture", "PICTURE"},     {"Audio", "AUDIO"},
        {"Video", "VIDEO"},         {"Public", "PUBLIC"},
        {"Template", "TEMPLATE"},
    };
    for (const auto& [page_name, key] : names) {
        auto found = base_directory_key(page_name);
        ASSERT_TRUE(found) << page_name;
        EXPECT_EQ(*found, key);
    }
    for (const char* other : {"home", "HOME", "Documents", "", "App Data"})
        EXPECT_FALSE(base_directory_key(other)) << other;
}

} // namespace
} // namespace oriel::modules::path_rules
