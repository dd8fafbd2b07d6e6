// The generated character classes against the build machine's ICU, code point by code point.
#include "startup/char_classes.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

namespace pelmarin {
namespace {

TEST(CharClasses, every_code_point_is_classed_as_icu_classes_it) {
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        const auto code_point = static_cast<char32_t>(c);
        const auto category = u_charType(c);
        const bool numeric = category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
                             category == U_OTHER_NUMBER;
        ASSERT_EQ(char_classes::contains(char_classes::white_space, code_point),
                  u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0)
            << std::hex << c;
        ASSERT_EQ(char_classes::contains(char_classes::alphabetic, code_point),
                  u_hasBinaryProperty(c, UCHAR_ALPHABETIC) != 0)
            << std::hex << c;
        ASSERT_EQ(char_classes::contains(char_classes::numeric, code_point), numeric)
            << std::hex << c;
    }
}

TEST(CharClasses, tables_are_sorted_and_apart) {
    for (const auto table :
         {char_classes::white_space, char_classes::alphabetic, char_classes::numeric}) {
        ASSERT_FALSE(table.empty());
        for (std::size_t i = 0; i < table.size(); ++i) {
            EXPECT_LE(table[i].first, table[i].last);
            if (i > 0) {
                EXPECT_GT(table[i].first, table[i - 1].last + 1);
            }
        }
    }
}

TEST(CharClasses, beyond_the_last_code_point_is_in_no_class) {
    for (const auto table :
         {char_classes::white_space, char_classes::alphabetic, char_classes::numeric})
        EXPECT_FALSE(char_classes::contains(table, 0x110000));
}

} // namespace
} // namespace pelmarin
