#include "commands/opener/glob.h"

#include "oriel/core/utf8.h"

#include <algorithm>

namespace pelmarin::opener {

std::vector<char32_t> decode_characters(std::string_view text) {
    std::vector<char32_t> characters;
    characters.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const oriel::utf8::Decoded decoded = oriel::utf8::decode(text, i);
        if (decoded.valid) {
            characters.push_back(decoded.value);
            i += decoded.length;
        } else {
            characters.push_back(0xDC00 + static_cast<unsigned char>(text[i]));
            ++i;
        }
    }
    return characters;
}

Glob::Glob(std::string_view pattern, GlobMode mode) : pattern_(pattern), mode_(mode) {
    const std::vector<char32_t> characters = decode_characters(pattern);
    std::size_t i = 0;
    while (i < characters.size()) {
        const char32_t c = characters[i];
        if (c == U'*') {
            std::size_t run = 0;
            while (i < characters.size() && characters[i] == U'*') {
                ++run;
                ++i;
            }
            Token token;
            token.kind = is_path() && run >= 2 ? Token::Kind::any_run_across : Token::Kind::any_run;
            tokens_.push_back(std::move(token));
            continue;
        }
        if (c == U'?') {
            tokens_.push_back(Token{Token::Kind::any_character, 0, false, {}});
            ++i;
            continue;
        }
        if (c == U'[') {
            std::size_t j = i + 1;
            Token token;
            token.kind = Token::Kind::set;
            if (j < characters.size() && (characters[j] == U'!' || characters[j] == U'^')) {
                token.negated = true;
                ++j;
            }
            const std::size_t members_start = j;
            bool closed = false;
            while (j < characters.size()) {
                if (characters[j] == U']' && j > members_start) {
                    closed = true;
                    break;
                }
                const char32_t first = characters[j];
                if (j + 2 < characters.size() && characters[j + 1] == U'-' &&
                    characters[j + 2] != U']') {
                    token.ranges.push_back({first, characters[j + 2]});
                    j += 3;
                } else {
                    token.ranges.push_back({first, first});
                    ++j;
                }
            }
            if (closed) {
                tokens_.push_back(std::move(token));
                i = j + 1;
                continue;
            }
            // No closing bracket: the "[" stands for itself and the rest is read as usual.
        }
        tokens_.push_back(Token{Token::Kind::literal, c, false, {}});
        ++i;
    }
}

namespace {

char32_t ascii_lower(char32_t c) {
    return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
}
char32_t ascii_upper(char32_t c) {
    return c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c;
}

} // namespace

bool Glob::consumes(const Token& token, char32_t character) const {
    const bool separator = (mode_ == GlobMode::posix_path && character == U'/') ||
                           (mode_ == GlobMode::windows_path && character == U'\\');
    // Windows file systems do not tell letter case apart, so neither may a pattern over their
    // paths: a deny entry for "secret" must also hold for "SECRET".
    const bool any_case = mode_ == GlobMode::windows_path;
    switch (token.kind) {
    case Token::Kind::literal:
        return any_case ? ascii_lower(token.character) == ascii_lower(character)
                        : token.character == character;
    case Token::Kind::any_character:
    case Token::Kind::any_run:
        return !separator;
    case Token::Kind::any_run_across:
        return true;
    case Token::Kind::set: {
        if (separator)
            return false;
        bool inside = false;
        for (const Range& range : token.ranges) {
            const auto in_range = [&](char32_t c) { return c >= range.first && c <= range.last; };
            if (in_range(character) || (any_case && (in_range(ascii_lower(character)) ||
                                                     in_range(ascii_upper(character))))) {
                inside = true;
                break;
            }
        }
        return inside != token.negated;
    }
    }
    return false;
}

bool Glob::matches(std::string_view text) const {
    const std::size_t count = tokens_.size();
    const auto is_run = [&](std::size_t k) {
        return tokens_[k].kind == Token::Kind::any_run ||
               tokens_[k].kind == Token::Kind::any_run_across;
    };
    // The states live after each character: state k means that the first k tokens match the
    // text read so far. Each is listed once per character (`listed_at` holds the character it
    // was last listed for), so that a character costs the live states, not the whole pattern.
    std::vector<std::size_t> active;
    std::vector<std::size_t> next;
    std::vector<std::size_t> listed_at(count + 1, std::string_view::npos);
    std::size_t step = 0;
    const auto reach = [&](std::size_t k, std::vector<std::size_t>& states) {
        // A run may also match nothing, so reaching it means reaching what follows it too.
        while (listed_at[k] != step) {
            listed_at[k] = step;
            states.push_back(k);
            if (k == count || !is_run(k))
                break;
            ++k;
        }
    };
    reach(0, active);
    for (const char32_t character : decode_characters(text)) {
        ++step;
        next.clear();
        for (const std::size_t k : active) {
            if (k == count || !consumes(tokens_[k], character))
                continue;
            reach(is_run(k) ? k : k + 1, next);
        }
        if (next.empty())
            return false;
        active.swap(next);
    }
    return listed_at[count] == step;
}

std::string glob_literal(std::string_view text) {
    std::string pattern;
    pattern.reserve(text.size());
    for (const char c : text) {
        if (c == '*' || c == '?' || c == '[') {
            pattern += '[';
            pattern += c;
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

} // namespace pelmarin::opener
