#include "commands/opener/glob.h"
#include "support/case_name.h"

#include <gtest/gtest.h>
#include <string>

namespace pelmarin::opener {
namespace {

struct GlobCase {
    const char* pattern;
    const char* text;
    bool matches;
};

class AddressGlob : public testing::TestWithParam<GlobCase> {};

TEST_P(AddressGlob, matches_whole_text) {
    const GlobCase& c = GetParam();
    EXPECT_EQ(Glob(c.pattern).matches(c.text), c.matches)
        << "pattern " << c.pattern << " text " << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddressGlob,
    testing::Values(
        // The four address entries of the application.
        GlobCase{"https://*", "https://example.com/a/b?c=d#e", true},
        GlobCase{"https://*", "https://", true}, GlobCase{"https://*", "http://example.com", false},
        GlobCase{"http://*", "https://example.com", false},
        GlobCase{"mailto:*", "mailto:someone@example.com", true},
        GlobCase{"tel:*", "tel:+1-555-0100", true},
        // Case-sensitive: a scheme in capitals is another address.
        GlobCase{"https://*", "HTTPS://example.com", false},
        GlobCase{"https://*", "Https://example.com", false},
        // The whole address must match, not a part of it.
        GlobCase{"https://*", " https://example.com", false},
        GlobCase{"https://example.com", "https://example.com/", false},
        GlobCase{"example", "an example text", false},
        // "*" also crosses "/".
        GlobCase{"https://*.example.com/*", "https://a.b.example.com/x/y/z", true},
        GlobCase{"https://*.example.com/*", "https://evil.com/?.example.com/", true},
        GlobCase{"https://*.example.com", "https://evil.com/.example.com/x", false},
        GlobCase{"a*b*c", "abc", true}, GlobCase{"a*b*c", "aXbYc", true},
        GlobCase{"a*b*c", "aXbY", false}, GlobCase{"*", "", true}, GlobCase{"", "", true},
        GlobCase{"", "a", false}, GlobCase{"**", "a/b", true},
        // "?" is exactly one character, and a character is a code point.
        GlobCase{"?", "a", true}, GlobCase{"?", "", false}, GlobCase{"?", "ab", false},
        GlobCase{"?", "/", true}, GlobCase{"caf?", "café", true},
        GlobCase{"?", "\xF0\x9F\x98\x80", true},
        // Bracket classes: sets, ranges, negation.
        GlobCase{"[abc]", "b", true}, GlobCase{"[abc]", "d", false}, GlobCase{"[a-c]x", "bx", true},
        GlobCase{"[a-c]x", "Bx", false}, GlobCase{"[!a-c]", "d", true},
        GlobCase{"[!a-c]", "a", false}, GlobCase{"[^a-c]", "d", true},
        GlobCase{"[^a-c]", "b", false}, GlobCase{"[]]", "]", true}, GlobCase{"[!]]", "]", false},
        GlobCase{"[!]]", "a", true}, GlobCase{"[a-]", "-", true}, GlobCase{"[-a]", "-", true},
        GlobCase{"[é]", "é", true}, GlobCase{"[z-a]", "m", false},
        GlobCase{"[0-9][0-9]", "42", true}, GlobCase{"[0-9][0-9]", "4x", false},
        GlobCase{"[/]", "/", true},
        // Special characters written as classes match literally.
        GlobCase{"a[*]", "a*", true}, GlobCase{"a[*]", "ab", false}, GlobCase{"[?]", "?", true},
        GlobCase{"[?]", "x", false}, GlobCase{"[[]", "[", true},
        // A "[" that never closes is itself.
        GlobCase{"a[b", "a[b", true}, GlobCase{"a[b", "ab", false}, GlobCase{"[", "[", true},
        GlobCase{"[!", "[!", true},
        // Shell metacharacters are plain characters.
        GlobCase{"https://*", "https://example.com/$(touch x)`id`;rm", true},
        GlobCase{"$(x)", "$(x)", true}),
    ::testing_support::case_names([](const GlobCase& c) {
        return std::string(c.pattern) + " " + c.text;
    }));

TEST(AddressGlob, ill_formed_utf8_bytes_are_characters_of_their_own) {
    EXPECT_TRUE(Glob("a?b").matches("a\xFF"
                                    "b"));
    EXPECT_FALSE(Glob("a?b").matches("a\xC3"
                                     "b"
                                     "c"));
    EXPECT_FALSE(Glob("\xFF").matches("\xFE"));
    EXPECT_TRUE(Glob("\xFF").matches("\xFF"));
}

TEST(AddressGlob, many_stars_against_a_long_near_miss_finish) {
    // Backtracking matchers take exponential time here; this one is linear in the text for a
    // fixed pattern. The test only has to finish.
    std::string pattern;
    for (int i = 0; i < 30; ++i)
        pattern += "a*";
    pattern += "b";
    const std::string text(20000, 'a');
    EXPECT_FALSE(Glob(pattern).matches(text));
    EXPECT_TRUE(Glob(pattern).matches(text + "b"));
}

class PathGlob : public testing::TestWithParam<GlobCase> {};

TEST_P(PathGlob, stars_stay_within_a_folder) {
    const GlobCase& c = GetParam();
    EXPECT_EQ(Glob(c.pattern, GlobMode::posix_path).matches(c.text), c.matches)
        << "pattern " << c.pattern << " text " << c.text;
}

INSTANTIATE_TEST_SUITE_P(Table, PathGlob,
                         testing::Values(GlobCase{"/home/u/*", "/home/u/a.txt", true},
                                         GlobCase{"/home/u/*", "/home/u/d/a.txt", false},
                                         GlobCase{"/home/u/**", "/home/u/d/a.txt", true},
                                         GlobCase{"/home/u/**", "/home/u/", true},
                                         GlobCase{"/home/u/**", "/home/u", false},
                                         GlobCase{"/home/*/x", "/home/a/b/x", false},
                                         GlobCase{"/home/?", "/home/a", true},
                                         GlobCase{"/home?a", "/home/a", false},
                                         GlobCase{"/home[/]a", "/home/a", false},
                                         GlobCase{"/home[!x]a", "/home/a", false},
                                         GlobCase{"/**/*.txt", "/a/b/c.txt", true},
                                         GlobCase{"/**/*.txt", "/a/b/c.txt/d", false}),
                         ::testing_support::case_names([](const GlobCase& c) {
                             return std::string(c.pattern) + " " + c.text;
                         }));

TEST(PathGlob, windows_paths_separate_at_backslashes) {
    EXPECT_TRUE(Glob("C:\\Users\\u\\*", GlobMode::windows_path).matches("C:\\Users\\u\\a.txt"));
    EXPECT_FALSE(Glob("C:\\Users\\u\\*", GlobMode::windows_path).matches("C:\\Users\\u\\d\\a"));
    EXPECT_TRUE(Glob("C:\\Users\\u\\**", GlobMode::windows_path).matches("C:\\Users\\u\\d\\a"));
}

// Found by fuzzing: a deny entry for "$HOME\allowed\secret\**" let
// "C:\Users\u\allowed\secreT\key.pem" through, which names the same folder on Windows.
class WindowsPathGlob : public testing::TestWithParam<GlobCase> {};

TEST_P(WindowsPathGlob, letters_match_in_either_case) {
    const GlobCase& c = GetParam();
    EXPECT_EQ(Glob(c.pattern, GlobMode::windows_path).matches(c.text), c.matches)
        << "pattern " << c.pattern << " text " << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowsPathGlob,
    testing::Values(GlobCase{"C:\\Users\\u\\allowed\\secret\\**",
                             "C:\\Users\\u\\allowed\\secreT\\key.pem", true},
                    GlobCase{"C:\\Users\\u\\**", "c:\\USERS\\U\\a.txt", true},
                    GlobCase{"C:\\Users\\u\\[a-c]*.txt", "C:\\Users\\u\\B.txt", true},
                    GlobCase{"C:\\Users\\u\\[!a-c]*.txt", "C:\\Users\\u\\B.txt", false},
                    GlobCase{"C:\\Users\\u\\*", "C:\\Users\\v\\a.txt", false}),
    ::testing_support::case_names([](const GlobCase& c) {
        return std::string(c.pattern) + " " + c.text;
    }));

TEST(GlobLiteral, matches_exactly_its_text) {
    const std::string text = "/home/a*b?c[d]e";
    const Glob glob(glob_literal(text), GlobMode::posix_path);
    EXPECT_TRUE(glob.matches(text));
    EXPECT_FALSE(glob.matches("/home/aXbYc[d]e"));
    EXPECT_FALSE(glob.matches("/home/a*b?cde"));
}

} // namespace
} // namespace pelmarin::opener
