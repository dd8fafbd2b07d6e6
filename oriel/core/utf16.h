#pragma once

#include "oriel/core/utf8.h"

#include <string>
#include <string_view>

// Conversions between UTF-8 and the UTF-16 of the wide Windows functions. Header-only, like the
// UTF-8 decoder, so that the Windows layers below the shell's core library can use them.
namespace oriel::utf16 {

inline constexpr char16_t replacement = 0xFFFD;

// Ill-formed UTF-8 becomes one U+FFFD for each byte of the broken sequence.
inline std::u16string from_utf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        const utf8::Decoded decoded = utf8::decode(text, position);
        if (!decoded.valid) {
            out += replacement;
            ++position;
            continue;
        }
        if (decoded.value >= 0x10000) {
            const char32_t offset = decoded.value - 0x10000;
            out += static_cast<char16_t>(0xD800 + (offset >> 10));
            out += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        } else {
            out += static_cast<char16_t>(decoded.value);
        }
        position += decoded.length;
    }
    return out;
}

// What becomes of a surrogate that is not part of a pair.
enum class LoneSurrogate {
    // U+FFFD.
    replace,
    // The three bytes that UTF-8 would give it if it were a code point, which no UTF-8 reader
    // accepts: text from the system that is not Unicode stays recognisable as such.
    keep_ill_formed,
};

namespace detail {
inline void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
} // namespace detail

inline std::string to_utf8(std::u16string_view text, LoneSurrogate lone = LoneSurrogate::replace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            detail::append_utf8(out,
                                0x10000 + ((char32_t(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            detail::append_utf8(out, lone == LoneSurrogate::replace ? replacement : c);
        } else {
            detail::append_utf8(out, c);
        }
    }
    return out;
}

} // namespace oriel::utf16
