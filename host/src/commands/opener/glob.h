#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pelmarin::opener {

// How a pattern treats separators. For addresses "*", "?" and classes match "/" like any
// other character; for paths they stop at the separator ("/", or "\\" for Windows paths)
// and only "**" crosses folders.
enum class GlobMode { address, posix_path, windows_path };

// A glob pattern, matched against a whole text (case-sensitively, except that Windows paths
// match ASCII letters in either case, as their file systems do), character by character
// (UTF-8 code points; a byte that is not part of well-formed UTF-8 counts as one character).
//   *        any run of characters, the empty one included ("**" in path modes crosses folders)
//   ?        exactly one character
//   [abc]    one character of the set; ranges as in [a-z]; [!...] or [^...] negates;
//            a "]" right after the opening (or after the negation) belongs to the set, and
//            a "-" first or last is literal
// There is no escape character: a literal "*", "?" or "[" is written as a class ("[*]").
// A "[" without a closing "]" is a literal "[".
// Matching simulates all positions in the pattern at once, so it takes at most
// pattern length x text length steps whatever the pattern looks like.
class Glob {
  public:
    explicit Glob(std::string_view pattern, GlobMode mode = GlobMode::address);

    bool matches(std::string_view text) const;
    const std::string& pattern() const { return pattern_; }

  private:
    struct Range {
        char32_t first;
        char32_t last;
    };
    struct Token {
        enum class Kind { literal, any_character, any_run, any_run_across, set };
        Kind kind = Kind::literal;
        char32_t character = 0;
        bool negated = false;
        std::vector<Range> ranges;
    };

    bool consumes(const Token& token, char32_t character) const;
    bool is_path() const { return mode_ != GlobMode::address; }

    std::string pattern_;
    GlobMode mode_;
    std::vector<Token> tokens_;
};

// Writes `text` as a pattern that matches exactly `text` (the special characters become
// one-character classes).
std::string glob_literal(std::string_view text);

// The characters of `text` as code points; a byte outside well-formed UTF-8 becomes
// U+DC00 + byte, so that it stays distinct from every real character.
std::vector<char32_t> decode_characters(std::string_view text);

} // namespace pelmarin::opener
