#include "commands/opener/win32/windows_text.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

namespace pelmarin::opener::win32 {
namespace {

TEST(Utf16, round_trips_every_plane) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    EXPECT_EQ(to_utf16(text), (WideString{u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(to_utf8(to_utf16(text)), text);
}

TEST(Utf16, ill_formed_input_becomes_the_replacement_character) {
    EXPECT_EQ(to_utf16("a\xFF"
                       "b"),
              (WideString{u'a', 0xFFFD, u'b'}));
    EXPECT_EQ(to_utf16("\xC0\xAF"), (WideString{0xFFFD, 0xFFFD}));             // overlong "/"
    EXPECT_EQ(to_utf16("\xED\xA0\x80"), (WideString{0xFFFD, 0xFFFD, 0xFFFD})); // a surrogate
    EXPECT_EQ(to_utf16("\xE2\x82"), (WideString{0xFFFD, 0xFFFD}));             // cut short
    EXPECT_EQ(to_utf8(WideString{u'x', 0xD800}), "x\xEF\xBF\xBD");
    EXPECT_EQ(to_utf8(WideString{0xDC00, u'y'}), "\xEF\xBF\xBDy");
}

struct QuoteCase {
    const char16_t* argument;
    const char16_t* quoted;
};

class QuoteArgument : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteArgument, reads_back_as_one_argument) {
    EXPECT_EQ(quote_argument(GetParam().argument), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuoteArgument,
    testing::Values(QuoteCase{u"plain", u"plain"}, QuoteCase{u"", u"\"\""},
                    QuoteCase{u"a b", u"\"a b\""}, QuoteCase{u"a\tb", u"\"a\tb\""},
                    QuoteCase{u"a\"b", u"\"a\\\"b\""}, QuoteCase{u"a\\b", u"a\\b"},
                    QuoteCase{u"a\\\\\"b", u"\"a\\\\\\\\\\\"b\""},
                    QuoteCase{u"a b\\", u"\"a b\\\\\""}, QuoteCase{u"C:\\x\\", u"C:\\x\\"},
                    QuoteCase{u"&|<>^%", u"&|<>^%"}),
    ::testing_support::case_names([](const QuoteCase& c) {
        return std::u16string_view(c.argument);
    }));

struct OrdinaryCase {
    const char16_t* path;
    const char16_t* ordinary; // null: none
};

class OrdinaryForm : public testing::TestWithParam<OrdinaryCase> {};

TEST_P(OrdinaryForm, exists_only_where_it_names_the_same_file) {
    const OrdinaryCase& c = GetParam();
    const auto ordinary = ordinary_form(c.path);
    if (c.ordinary) {
        ASSERT_TRUE(ordinary);
        EXPECT_EQ(*ordinary, c.ordinary);
    } else {
        EXPECT_FALSE(ordinary) << to_utf8(*ordinary);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OrdinaryForm,
    testing::Values(
        OrdinaryCase{u"\\\\?\\C:\\", u"C:\\"},
        OrdinaryCase{u"\\\\?\\C:\\Users\\u\\a.txt", u"C:\\Users\\u\\a.txt"},
        OrdinaryCase{u"\\\\?\\c:\\dir\\", u"c:\\dir\\"},
        OrdinaryCase{u"\\\\?\\UNC\\server\\share\\x", u"\\\\server\\share\\x"},
        OrdinaryCase{u"\\\\?\\UNC\\server\\share", u"\\\\server\\share"},
        OrdinaryCase{u"C:\\already", nullptr}, OrdinaryCase{u"\\\\?\\C:", nullptr},
        OrdinaryCase{u"\\\\?\\UNC\\server", nullptr},
        OrdinaryCase{u"\\\\?\\Volume{1234}\\x", nullptr},
        OrdinaryCase{u"\\\\?\\C:\\a\\..\\b", nullptr}, OrdinaryCase{u"\\\\?\\C:\\a\\.\\b", nullptr},
        OrdinaryCase{u"\\\\?\\C:\\trailing.", nullptr},
        OrdinaryCase{u"\\\\?\\C:\\trailing ", nullptr}, OrdinaryCase{u"\\\\?\\C:\\a\\\\b", nullptr},
        OrdinaryCase{u"\\\\?\\C:\\a/b", nullptr}, OrdinaryCase{u"\\\\?\\C:\\what?", nullptr},
        OrdinaryCase{u"\\\\?\\C:\\NUL", nullptr}, OrdinaryCase{u"\\\\?\\C:\\dir\\con.txt", nullptr},
        OrdinaryCase{u"\\\\?\\C:\\dir\\Com1", nullptr},
        OrdinaryCase{u"\\\\?\\C:\\dir\\lpt9 .log", nullptr},
        OrdinaryCase{u"\\\\?\\C:\\dir\\console", u"C:\\dir\\console"},
        OrdinaryCase{u"\\\\?\\C:\\dir\\com0", u"C:\\dir\\com0"}),
    ::testing_support::case_names([](const OrdinaryCase& c) {
        return std::u16string_view(c.path);
    }));

TEST(OrdinaryForm, only_below_the_ordinary_length_limit) {
    const WideString fits = u"\\\\?\\C:\\" + WideString(256, u'a');     // 259 characters
    const WideString too_long = u"\\\\?\\C:\\" + WideString(257, u'a'); // 260
    EXPECT_TRUE(ordinary_form(fits));
    EXPECT_FALSE(ordinary_form(too_long));
}

} // namespace
} // namespace pelmarin::opener::win32
