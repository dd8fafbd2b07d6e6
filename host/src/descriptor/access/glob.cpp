#include "descriptor/access/glob.h"

#include <cstddef>

namespace pelmarin {
namespace {

char fold(char c, LetterCase letter_case) {
    if (letter_case == LetterCase::ascii_insensitive && c >= 'A' && c <= 'Z') {
        return static_cast<char>(c - 'A' + 'a');
    }
    return c;
}

} // namespace

bool glob_matches(std::string_view pattern, std::string_view text, LetterCase letter_case) {
    // Greedy matching that, on a mismatch, lets the most recent "*" swallow one more
    // character. Only the last star needs revisiting, so this runs in O(pattern x text) at
    // worst without recursion, whatever a pattern looks like.
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t star_text = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_text = t;
        } else if (p < pattern.size() &&
                   fold(pattern[p], letter_case) == fold(text[t], letter_case)) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

} // namespace pelmarin
