#include "startup/utf8.h"

namespace pelmarin::utf8 {
namespace {

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

} // namespace

std::optional<char32_t> decode(std::string_view text, std::size_t& position) {
    if (position >= text.size()) {
        return std::nullopt;
    }
    const auto lead = static_cast<unsigned char>(text[position]);
    if (lead < 0x80) {
        ++position;
        return lead;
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
        if (lead == 0xE0) {
            second_low = 0xA0;
        } else if (lead == 0xED) {
            second_high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) {
            second_low = 0x90;
        } else if (lead == 0xF4) {
            second_high = 0x8F;
        }
    } else {
        return std::nullopt;
    }

    if (text.size() - position < length) {
        return std::nullopt;
    }
    const auto second = static_cast<unsigned char>(text[position + 1]);
    if (second < second_low || second > second_high) {
        return std::nullopt;
    }
    value = (value << 6) | (second & 0x3F);
    for (std::size_t index = 2; index < length; ++index) {
        const auto byte = static_cast<unsigned char>(text[position + index]);
        if (!is_continuation(byte)) {
            return std::nullopt;
        }
        value = (value << 6) | (byte & 0x3F);
    }
    position += length;
    return value;
}

bool is_well_formed(std::string_view text) {
    std::size_t position = 0;
    while (position < text.size()) {
        // Runs of ASCII are by far the most common; skip them without the general decoder.
        if (static_cast<unsigned char>(text[position]) < 0x80) {
            ++position;
        } else if (!decode(text, position)) {
            return false;
        }
    }
    return true;
}

} // namespace pelmarin::utf8
