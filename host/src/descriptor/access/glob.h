#pragma once

#include <string_view>

namespace pelmarin {

enum class LetterCase { sensitive, ascii_insensitive };

// Wildcard matching for the patterns of the access grants: "*" matches any run of characters,
// including none; every other character matches only itself.
bool glob_matches(std::string_view pattern, std::string_view text,
                  LetterCase letter_case = LetterCase::sensitive);

} // namespace pelmarin
