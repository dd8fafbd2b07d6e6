#include "commands/opener/commands.h"
#include "commands/opener/win32/shell_desktop.h"
#include "recording_shell_api.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

namespace pelmarin::opener::win32 {
namespace {

using testing_support::RecordingShellApi;
using Log = std::vector<std::string>;

std::string execute(const char* verb, const std::string& file, const char* parameters,
                    const char* class_name) {
    return std::string("ShellExecuteExW cbSize=112 fMask=0 hwnd=null lpVerb=") + verb +
           " lpFile=" + file + " lpParameters=" + parameters +
           " lpDirectory=null nShow=1 lpClass=" + class_name;
}

// How the Windows layer opens one target without a program, by what the file system holds.
struct OpeningCase {
    const char* name;
    const char* target;
    std::map<WideString, FileKind> kinds;
    std::set<WideString> unconvertible;
    std::int32_t open_folder_result;
    Log expected;
};

class WindowsOpening : public testing::TestWithParam<OpeningCase> {};

TEST_P(WindowsOpening, makes_the_calls_with_the_fields_of_its_case) {
    const OpeningCase& c = GetParam();
    RecordingShellApi api;
    api.kinds = c.kinds;
    api.unconvertible = c.unconvertible;
    api.open_folder_result = c.open_folder_result;
    auto desktop = make_shell_desktop(api.table());
    auto result = desktop->open_default(c.target);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(api.log, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowsOpening,
    testing::Values(
        OpeningCase{"address",
                    "https://example.com/?q=$(x)",
                    {},
                    {},
                    0,
                    {"GetFileAttributesW https://example.com/?q=$(x)", "CoInitialize NULL",
                     execute("null", "https://example.com/?q=$(x)", "null", "null")}},
        OpeningCase{"file",
                    "C:\\Users\\u\\a.txt",
                    {{u"C:\\Users\\u\\a.txt", FileKind::other}},
                    {},
                    0,
                    {"GetFileAttributesW C:\\Users\\u\\a.txt", "CoInitialize NULL",
                     execute("null", "C:\\Users\\u\\a.txt", "null", "null")}},
        OpeningCase{"folder",
                    "C:\\Users\\u",
                    {{u"C:\\Users\\u", FileKind::directory}},
                    {},
                    0,
                    {"GetFileAttributesW C:\\Users\\u", "CoInitialize NULL",
                     "ILCreateFromPathW C:\\Users\\u -> 1", "SHOpenFolderAndSelectItems 1 1 [1] 0",
                     "ILFree 1"}},
        OpeningCase{
            "extended_folder_with_an_ordinary_form",
            "\\\\?\\C:\\Users\\u",
            {{u"\\\\?\\C:\\Users\\u", FileKind::directory}, {u"C:\\Users\\u", FileKind::directory}},
            {},
            0,
            {"GetFileAttributesW \\\\?\\C:\\Users\\u", "GetFileAttributesW C:\\Users\\u",
             "CoInitialize NULL", "ILCreateFromPathW C:\\Users\\u -> 1",
             "SHOpenFolderAndSelectItems 1 1 [1] 0", "ILFree 1"}},
        OpeningCase{"extended_folder_whose_ordinary_form_is_another",
                    "\\\\?\\C:\\Users\\u\\dots.",
                    {{u"\\\\?\\C:\\Users\\u\\dots.", FileKind::directory}},
                    {},
                    0,
                    {"GetFileAttributesW \\\\?\\C:\\Users\\u\\dots.", "CoInitialize NULL",
                     "ILCreateFromPathW \\\\?\\C:\\Users\\u\\dots. -> 1",
                     "SHOpenFolderAndSelectItems 1 1 [1] 0", "ILFree 1"}},
        OpeningCase{"extended_folder_whose_ordinary_form_is_not_there",
                    "\\\\?\\C:\\x",
                    {{u"\\\\?\\C:\\x", FileKind::directory}},
                    {},
                    0,
                    {"GetFileAttributesW \\\\?\\C:\\x", "GetFileAttributesW C:\\x",
                     "CoInitialize NULL", "ILCreateFromPathW \\\\?\\C:\\x -> 1",
                     "SHOpenFolderAndSelectItems 1 1 [1] 0", "ILFree 1"}},
        OpeningCase{
            "folder_that_the_browser_cannot_show_is_explored",
            "\\\\?\\C:\\Users\\u",
            {{u"\\\\?\\C:\\Users\\u", FileKind::directory}, {u"C:\\Users\\u", FileKind::directory}},
            {},
            -2147467259, // E_FAIL
            {"GetFileAttributesW \\\\?\\C:\\Users\\u", "GetFileAttributesW C:\\Users\\u",
             "CoInitialize NULL", "ILCreateFromPathW C:\\Users\\u -> 1",
             "SHOpenFolderAndSelectItems 1 1 [1] 0", "ILFree 1", "CoInitialize NULL",
             execute("explore", "\\\\?\\C:\\Users\\u", "null", "folder")}},
        OpeningCase{"folder_without_an_item_list_is_explored",
                    "C:\\Odd",
                    {{u"C:\\Odd", FileKind::directory}},
                    {u"C:\\Odd"},
                    0,
                    {"GetFileAttributesW C:\\Odd", "CoInitialize NULL",
                     "ILCreateFromPathW C:\\Odd -> 0", "CoInitialize NULL",
                     execute("explore", "C:\\Odd", "null", "folder")}}),
    [](const testing::TestParamInfo<OpeningCase>& info) { return std::string(info.param.name); });

TEST(WindowsOpening, an_address_is_executed_without_a_look_at_the_file_system) {
    RecordingShellApi api;
    // Even a folder of the same name is not what an address means.
    api.kinds = {{u"https://..\\..\\Windows", FileKind::directory}};
    auto desktop = make_shell_desktop(api.table());
    ASSERT_TRUE(desktop->open_address("https://..\\..\\Windows"));
    EXPECT_EQ(api.log, (Log{"CoInitialize NULL",
                            execute("null", "https://..\\..\\Windows", "null", "null")}));
}

struct ProgramCase {
    const char* program;
    const char* target;
    const char* parameters;
};

class WindowsOpeningWithAProgram : public testing::TestWithParam<ProgramCase> {};

TEST_P(WindowsOpeningWithAProgram, passes_the_target_as_one_quoted_argument) {
    const ProgramCase& c = GetParam();
    RecordingShellApi api;
    auto desktop = make_shell_desktop(api.table());
    ASSERT_TRUE(desktop->open_with(c.program, c.target));
    EXPECT_EQ(api.log,
              (Log{"CoInitialize NULL", execute("null", c.program, c.parameters, "null")}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowsOpeningWithAProgram,
    testing::Values(ProgramCase{"notepad", "C:\\a.txt", "C:\\a.txt"},
                    ProgramCase{"notepad", "C:\\My Files\\a.txt", "\"C:\\My Files\\a.txt\""},
                    ProgramCase{"firefox", "https://example.com/?a=1&b=\"2\"",
                                "\"https://example.com/?a=1&b=\\\"2\\\"\""},
                    ProgramCase{"app", "C:\\dir with space\\", "\"C:\\dir with space\\\\\""},
                    ProgramCase{"app", "", "\"\""}),
    ::testing_support::case_names([](const ProgramCase& c) {
        return std::string(c.program) + " " + c.target;
    }));

TEST(WindowsOpening, a_refused_opening_answers_the_system_message_and_code) {
    RecordingShellApi api;
    api.shell_execute_error = 2;
    auto desktop = make_shell_desktop(api.table());
    auto result = desktop->open_default("C:\\missing.txt");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "The system cannot find the file specified. (os error 2)");
    auto with = desktop->open_with("nothing.exe", "x");
    ASSERT_FALSE(with);
    EXPECT_EQ(with.error().message, "The system cannot find the file specified. (os error 2)");
}

// Found by fuzzing: an open_path call with "with": "" reached ShellExecuteExW with an empty
// file name.
TEST(WindowsOpening, an_empty_program_name_is_refused_without_a_call) {
    RecordingShellApi api;
    auto desktop = make_shell_desktop(api.table());
    auto result = desktop->open_with("", "C:\\Users\\u\\allowed\\rep&ort one.pdf");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "The system cannot find the file specified. (os error 2)");
    EXPECT_EQ(api.log, (Log{"FormatMessageW 2"}));
}

TEST(WindowsCanonical, drops_the_extended_prefix_where_the_ordinary_form_is_the_same) {
    RecordingShellApi api;
    const std::u16string long_name(300, u'a');
    api.final_paths[u"a.txt"] = WideString(u"\\\\?\\C:\\Work\\a.txt");
    api.final_paths[u"share"] = WideString(u"\\\\?\\UNC\\server\\share\\b.txt");
    api.final_paths[u"long"] = u"\\\\?\\C:\\" + long_name;
    api.final_paths[u"locked"] = std::uint32_t{5};
    auto desktop = make_shell_desktop(api.table());
    EXPECT_EQ(*desktop->canonicalize("a.txt"), "C:\\Work\\a.txt");
    EXPECT_EQ(*desktop->canonicalize("share"), "\\\\server\\share\\b.txt");
    EXPECT_EQ(*desktop->canonicalize("long"), "\\\\?\\C:\\" + std::string(300, 'a'));
    auto locked = desktop->canonicalize("locked");
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().message, "Access is denied. (os error 5)");
    auto missing = desktop->canonicalize("missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "The system cannot find the file specified. (os error 2)");
}

class WindowsReveal : public testing::Test {
  protected:
    void SetUp() override {
        api.final_paths[u"C:\\a\\1.txt"] = WideString(u"\\\\?\\C:\\a\\1.txt");
        api.final_paths[u"C:\\a\\2.txt"] = WideString(u"\\\\?\\C:\\a\\2.txt");
        api.final_paths[u"D:\\b\\3.txt"] = WideString(u"\\\\?\\D:\\b\\3.txt");
        api.final_paths[u"D:\\"] = WideString(u"\\\\?\\D:\\");
    }
    oriel::Expected<void> reveal(std::vector<std::string> paths) {
        auto desktop = make_shell_desktop(api.table());
        return reveal_paths(paths, *desktop);
    }
    Log calls_after_canonical() const {
        Log rest;
        for (const auto& line : api.log) {
            if (!line.starts_with("GetFinalPathNameByHandleW"))
                rest.push_back(line);
        }
        return rest;
    }

    RecordingShellApi api;
};

TEST_F(WindowsReveal, each_folder_is_shown_once_with_its_items_selected) {
    ASSERT_TRUE(reveal({"C:\\a\\1.txt", "D:\\b\\3.txt", "C:\\a\\2.txt"}));
    EXPECT_EQ(calls_after_canonical(),
              (Log{"CoInitialize NULL", "ILCreateFromPathW C:\\a -> 1",
                   "ILCreateFromPathW C:\\a\\1.txt -> 2", "ILCreateFromPathW C:\\a\\2.txt -> 3",
                   "SHOpenFolderAndSelectItems 1 2 [2 3] 0", "ILFree 1", "ILFree 2", "ILFree 3",
                   "ILCreateFromPathW D:\\b -> 4", "ILCreateFromPathW D:\\b\\3.txt -> 5",
                   "SHOpenFolderAndSelectItems 4 1 [5] 0", "ILFree 4", "ILFree 5"}));
}

TEST_F(WindowsReveal, a_browser_that_fails_is_not_reported) {
    api.open_folder_result = -2147467259;
    ASSERT_TRUE(reveal({"C:\\a\\1.txt"}));
}

TEST_F(WindowsReveal, an_item_list_that_cannot_be_made_fails_and_frees_the_others) {
    api.unconvertible.insert(u"C:\\a\\2.txt");
    auto result = reveal({"C:\\a\\1.txt", "C:\\a\\2.txt"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Failed to convert path 'C:\\a\\2.txt' to ITEMIDLIST");
    EXPECT_EQ(calls_after_canonical(),
              (Log{"CoInitialize NULL", "ILCreateFromPathW C:\\a -> 1",
                   "ILCreateFromPathW C:\\a\\1.txt -> 2", "ILCreateFromPathW C:\\a\\2.txt -> 0",
                   "ILFree 1", "ILFree 2"}));
}

TEST_F(WindowsReveal, a_folder_without_an_item_list_fails_with_its_path) {
    api.unconvertible.insert(u"C:\\a");
    auto result = reveal({"C:\\a\\1.txt"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Failed to convert path 'C:\\a' to ITEMIDLIST");
}

TEST_F(WindowsReveal, a_drive_root_has_no_parent) {
    auto result = reveal({"C:\\a\\1.txt", "D:\\"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Path doesn't have a parent: D:\\");
    EXPECT_TRUE(calls_after_canonical().empty());
}

TEST_F(WindowsReveal, a_missing_path_answers_the_system_error_before_anything_is_shown) {
    auto result = reveal({"C:\\a\\1.txt", "C:\\missing"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "The system cannot find the file specified. (os error 2)");
    EXPECT_EQ(calls_after_canonical(), (Log{"FormatMessageW 2"}));
}

TEST(WindowsFolders, known_folders_become_the_platform_folders) {
    RecordingShellApi api;
    api.known[KnownFolder::profile] = u"C:\\Users\\u";
    api.known[KnownFolder::temp] = u"C:\\Users\\u\\AppData\\Local\\Temp\\";
    api.known[KnownFolder::roaming_app_data] = u"C:\\Users\\u\\AppData\\Roaming";
    api.known[KnownFolder::local_app_data] = u"C:\\Users\\u\\AppData\\Local";
    api.known[KnownFolder::downloads] = u"C:\\Users\\ü\\Downloads";
    auto desktop = make_shell_desktop(api.table());
    const PlatformFolders folders = desktop->folders();
    EXPECT_EQ(folders.home, "C:\\Users\\u");
    EXPECT_EQ(folders.temp, "C:\\Users\\u\\AppData\\Local\\Temp\\");
    EXPECT_EQ(folders.data, "C:\\Users\\u\\AppData\\Roaming");
    EXPECT_EQ(folders.config, "C:\\Users\\u\\AppData\\Roaming");
    EXPECT_EQ(folders.local_data, "C:\\Users\\u\\AppData\\Local");
    EXPECT_EQ(folders.cache, "C:\\Users\\u\\AppData\\Local");
    EXPECT_EQ(folders.downloads, "C:\\Users\\ü\\Downloads");
    EXPECT_FALSE(folders.desktop);
    EXPECT_EQ(desktop->path_style(), PathStyle::windows);
    EXPECT_EQ(desktop->current_directory(), "C:\\Work");
}

} // namespace
} // namespace pelmarin::opener::win32
