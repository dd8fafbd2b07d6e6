#include "oriel/core/utf8.h"

#include <gtest/gtest.h>
#include <string>

namespace oriel::utf8 {
namespace {

struct DecodeRow {
    std::string bytes;
    Decoded expected;
};

TEST(Utf8Decode, reads_one_sequence_or_the_bytes_one_replacement_covers) {
    const DecodeRow rows[] = {
        {std::string("\0", 1), {0, 1, true}},
        {"\x7F", {0x7F, 1, true}},
        {"\xC2\x80", {0x80, 2, true}},
        {"\xDF\xBF", {0x7FF, 2, true}},
        {"\xE0\xA0\x80", {0x800, 3, true}},
        {"\xED\x9F\xBF", {0xD7FF, 3, true}},
        {"\xEE\x80\x80", {0xE000, 3, true}},
        {"\xEF\xBF\xBF", {0xFFFF, 3, true}},
        {"\xF0\x90\x80\x80", {0x10000, 4, true}},
        {"\xF4\x8F\xBF\xBF", {0x10FFFF, 4, true}},
        // Only the first sequence counts.
        {"a\xC3\xA9", {U'a', 1, true}},
        {"\xC3\xA9z", {0xE9, 2, true}},
        // Bytes that begin no sequence: stray continuations, the overlong leads, past U+10FFFF.
        {"\x80", {0, 1, false}},
        {"\xBF\x80", {0, 1, false}},
        {"\xC0\xAF", {0, 1, false}},
        {"\xC1\xBF", {0, 1, false}},
        {"\xF5\x80\x80\x80", {0, 1, false}},
        {"\xFF", {0, 1, false}},
        // Overlong forms, surrogates and values past U+10FFFF break off at the second byte.
        {"\xE0\x9F\xBF", {0, 1, false}},
        {"\xED\xA0\x80", {0, 1, false}},
        {"\xED\xBF\xBF", {0, 1, false}},
        {"\xF0\x8F\xBF\xBF", {0, 1, false}},
        {"\xF4\x90\x80\x80", {0, 1, false}},
        // A sequence cut short, by the end or by a byte that cannot continue it, covers what
        // was there of it.
        {"\xC3", {0, 1, false}},
        {"\xE2\x82", {0, 2, false}},
        {"\xF0\x9F\x98", {0, 3, false}},
        {"\xE2\x82x", {0, 2, false}},
        {"\xF0\x9F\x98\xC3", {0, 3, false}},
        {"\xE2\x41\x80", {0, 1, false}},
    };
    for (const auto& row : rows) {
        const Decoded decoded = decode(row.bytes, 0);
        EXPECT_EQ(decoded.valid, row.expected.valid) << testing::PrintToString(row.bytes);
        EXPECT_EQ(decoded.value, row.expected.value) << testing::PrintToString(row.bytes);
        EXPECT_EQ(decoded.length, row.expected.length) << testing::PrintToString(row.bytes);
    }
}

TEST(Utf8Decode, a_sequence_is_read_where_it_starts_not_from_the_beginning) {
    const std::string text = "x\xE2\x82\xAC\xE2\x82";
    const Decoded euro = decode(text, 1);
    EXPECT_TRUE(euro.valid);
    EXPECT_EQ(euro.value, 0x20AC);
    EXPECT_EQ(euro.length, 3u);
    // The cut-short sequence at the end is not read past the end of the text.
    const Decoded tail = decode(text, 4);
    EXPECT_FALSE(tail.valid);
    EXPECT_EQ(tail.length, 2u);
}

TEST(Utf8WellFormed, accepts_only_text_in_which_every_sequence_decodes) {
    EXPECT_TRUE(is_well_formed(""));
    EXPECT_TRUE(is_well_formed("plain"));
    EXPECT_TRUE(is_well_formed("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));
    EXPECT_FALSE(is_well_formed("ok\xC3"));
    EXPECT_FALSE(is_well_formed("\xED\xA0\x80"));
    EXPECT_FALSE(is_well_formed("a\x80z"));
    static_assert(is_well_formed("\xF4\x8F\xBF\xBF") && !is_well_formed("\xF4\x90\x80\x80"));
}

} // namespace
} // namespace oriel::utf8
