#include "commands/opener/paths.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

namespace pelmarin::opener {
namespace {

struct ParentCase {
    PathStyle style;
    const char* path;
    std::optional<std::string> parent;
};

class ParentOf : public testing::TestWithParam<ParentCase> {};

TEST_P(ParentOf, gives_the_holding_folder_or_nothing_for_a_root) {
    const ParentCase& c = GetParam();
    EXPECT_EQ(parent_of(c.path, c.style), c.parent) << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParentOf,
    testing::Values(ParentCase{PathStyle::posix, "/", std::nullopt},
                    ParentCase{PathStyle::posix, "//", std::nullopt},
                    ParentCase{PathStyle::posix, "", std::nullopt},
                    ParentCase{PathStyle::posix, "/a", "/"},
                    ParentCase{PathStyle::posix, "/a/b", "/a"},
                    ParentCase{PathStyle::posix, "/a/b/", "/a"},
                    ParentCase{PathStyle::posix, "/a//b", "/a"},
                    ParentCase{PathStyle::posix, "/a b/c d.txt", "/a b"},
                    ParentCase{PathStyle::windows, "C:\\", std::nullopt},
                    ParentCase{PathStyle::windows, "C:\\a", "C:\\"},
                    ParentCase{PathStyle::windows, "C:\\a\\b.txt", "C:\\a"},
                    ParentCase{PathStyle::windows, "C:/a/b.txt", "C:/a"},
                    ParentCase{PathStyle::windows, "\\\\server\\share", std::nullopt},
                    ParentCase{PathStyle::windows, "\\\\server\\share\\", std::nullopt},
                    ParentCase{PathStyle::windows, "\\\\server\\share\\x", "\\\\server\\share\\"},
                    ParentCase{PathStyle::windows, "\\\\?\\C:\\", std::nullopt},
                    ParentCase{PathStyle::windows, "\\\\?\\C:\\a", "\\\\?\\C:\\"},
                    ParentCase{PathStyle::windows, "\\\\?\\C:\\a\\b", "\\\\?\\C:\\a"},
                    ParentCase{PathStyle::windows, "\\\\?\\UNC\\server\\share", std::nullopt},
                    ParentCase{PathStyle::windows, "\\\\?\\UNC\\server\\share\\x",
                               "\\\\?\\UNC\\server\\share\\"},
                    // In an extended-length path "/" is part of a name.
                    ParentCase{PathStyle::windows, "\\\\?\\C:\\a/b", "\\\\?\\C:\\"}),
    ::testing_support::case_names([](const ParentCase& c) {
        return std::string(c.style == PathStyle::windows ? "windows " : "posix ") + c.path;
    }));

TEST(GroupByParent, keeps_folders_in_first_appearance_order_and_items_in_order) {
    auto groups = group_by_parent({"/b/1", "/a/1", "/b/2", "/a/2", "/c"}, PathStyle::posix);
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->size(), 3u);
    EXPECT_EQ((*groups)[0].parent, "/b");
    EXPECT_EQ((*groups)[0].items, (std::vector<std::string>{"/b/1", "/b/2"}));
    EXPECT_EQ((*groups)[1].parent, "/a");
    EXPECT_EQ((*groups)[1].items, (std::vector<std::string>{"/a/1", "/a/2"}));
    EXPECT_EQ((*groups)[2].parent, "/");
    EXPECT_EQ((*groups)[2].items, (std::vector<std::string>{"/c"}));
}

TEST(GroupByParent, a_root_fails_with_its_text) {
    auto posix = group_by_parent({"/a/x", "/"}, PathStyle::posix);
    ASSERT_FALSE(posix);
    EXPECT_EQ(posix.error().message, "Path doesn't have a parent: /");
    auto windows = group_by_parent({"D:\\"}, PathStyle::windows);
    ASSERT_FALSE(windows);
    EXPECT_EQ(windows.error().message, "Path doesn't have a parent: D:\\");
}

TEST(GroupByParent, nothing_gives_no_groups) {
    auto groups = group_by_parent({}, PathStyle::posix);
    ASSERT_TRUE(groups);
    EXPECT_TRUE(groups->empty());
}

struct AbsoluteCase {
    PathStyle style;
    const char* path;
    const char* current;
    const char* expected;
};

class LexicallyAbsolute : public testing::TestWithParam<AbsoluteCase> {};

TEST_P(LexicallyAbsolute, resolves_dots_and_joins_the_current_folder) {
    const AbsoluteCase& c = GetParam();
    EXPECT_EQ(lexically_absolute(c.path, c.current, c.style), c.expected) << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LexicallyAbsolute,
    testing::Values(AbsoluteCase{PathStyle::posix, "/a/b/../c", "/x", "/a/c"},
                    AbsoluteCase{PathStyle::posix, "/a/./b//c/", "/x", "/a/b/c"},
                    AbsoluteCase{PathStyle::posix, "/../../etc/passwd", "/x", "/etc/passwd"},
                    AbsoluteCase{PathStyle::posix, "docs/../../secret", "/home/u", "/home/secret"},
                    AbsoluteCase{PathStyle::posix, "", "/home/u", "/home/u"},
                    AbsoluteCase{PathStyle::posix, "/", "/x", "/"},
                    AbsoluteCase{PathStyle::windows, "C:/a/../b", "D:\\x", "C:\\b"},
                    AbsoluteCase{PathStyle::windows, "b\\c", "D:\\x", "D:\\x\\b\\c"},
                    AbsoluteCase{PathStyle::windows, "\\b", "D:\\x", "D:\\b"},
                    // "C:x" is relative to drive C's current folder, which is the current
                    // folder when that is on C. Taken from the drive's root, a path that did
                    // not exist yet, "C:Users\u\allowed\x", was checked as
                    // "C:\Users\u\allowed\x", while the system would open that text
                    // below the current folder.
                    AbsoluteCase{PathStyle::windows, "C:Users\\u\\allowed\\x", "C:\\Users\\u",
                                 "C:\\Users\\u\\Users\\u\\allowed\\x"},
                    AbsoluteCase{PathStyle::windows, "c:..\\b", "C:\\Users\\u", "C:\\Users\\b"},
                    AbsoluteCase{PathStyle::windows, "D:b", "C:\\Users\\u", "D:\\b"},
                    AbsoluteCase{PathStyle::windows, "\\\\server\\share\\a\\..\\b", "D:\\",
                                 "\\\\server\\share\\b"}),
    ::testing_support::case_names([](const AbsoluteCase& c) {
        return std::string(c.style == PathStyle::windows ? "windows " : "posix ") + c.path;
    }));

} // namespace
} // namespace pelmarin::opener
