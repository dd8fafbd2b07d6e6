#pragma once

#include <cstddef>
#include <string_view>

// UTF-8 decoding with one notion of well-formedness for every reader of outside text: no
// overlong forms, no surrogates, nothing above U+10FFFF. Header-only, so that code which must
// not link the shell's core library (the environment-file reader, the Windows layer) can use it.
namespace oriel::utf8 {

struct Decoded {
    // The code point; 0 where the sequence is ill-formed.
    char32_t value = 0;
    // The bytes the sequence takes. For an ill-formed one, the bytes that began a well-formed
    // sequence before it broke off, and at least 1: the longest run that one replacement
    // character stands for, after which decoding can resume.
    std::size_t length = 0;
    bool valid = false;
};

// Decodes the sequence that starts at `position`, which must lie inside `text`.
constexpr Decoded decode(std::string_view text, std::size_t position) {
    const auto lead = static_cast<unsigned char>(text[position]);
    if (lead < 0x80) {
        return {lead, 1, true};
    }

    std::size_t length = 0;
    char32_t value = 0;
    // The range of the second byte narrows for some lead bytes; that is what rules out overlong
    // forms, surrogates and code points above U+10FFFF.
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        second_low = lead == 0xE0 ? 0xA0 : 0x80;
        second_high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        second_low = lead == 0xF0 ? 0x90 : 0x80;
        second_high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {0, 1, false};
    }

    std::size_t taken = 1;
    while (taken < length && position + taken < text.size()) {
        const auto next = static_cast<unsigned char>(text[position + taken]);
        const unsigned char low = taken == 1 ? second_low : 0x80;
        const unsigned char high = taken == 1 ? second_high : 0xBF;
        if (next < low || next > high) {
            break;
        }
        value = (value << 6) | (next & 0x3F);
        ++taken;
    }
    if (taken < length) {
        return {0, taken, false};
    }
    return {value, length, true};
}

constexpr bool is_well_formed(std::string_view text) {
    std::size_t position = 0;
    while (position < text.size()) {
        const Decoded decoded = decode(text, position);
        if (!decoded.valid) {
            return false;
        }
        position += decoded.length;
    }
    return true;
}

} // namespace oriel::utf8
