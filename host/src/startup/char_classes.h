#pragma once

#include <algorithm>
#include <span>

// The Unicode character classes that the environment file reader needs, as sorted tables of
// code point ranges generated at build time.
namespace pelmarin::char_classes {

struct CodePointRange {
    char32_t first;
    char32_t last;
};

// White_Space.
extern const std::span<const CodePointRange> white_space;
// Alphabetic.
extern const std::span<const CodePointRange> alphabetic;
// The general categories Nd, Nl and No.
extern const std::span<const CodePointRange> numeric;

inline bool contains(std::span<const CodePointRange> ranges, char32_t character) {
    const auto after = std::upper_bound(
        ranges.begin(), ranges.end(), character,
        [](char32_t value, const CodePointRange& range) { return value < range.first; });
    return after != ranges.begin() && character <= std::prev(after)->last;
}

} // namespace pelmarin::char_classes
