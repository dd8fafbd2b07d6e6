#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace pelmarin::utf8 {

// Decodes the code point that starts at `position` and moves `position` past it. Returns
// nothing, leaving `position` alone, where the bytes there are not well-formed UTF-8 (overlong
// forms, surrogates and values above U+10FFFF included) or the text ends.
std::optional<char32_t> decode(std::string_view text, std::size_t& position);

bool is_well_formed(std::string_view text);

} // namespace pelmarin::utf8
