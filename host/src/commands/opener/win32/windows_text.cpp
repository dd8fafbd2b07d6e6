#include "commands/opener/win32/windows_text.h"

#include "oriel/core/utf8.h"

#include <array>

namespace pelmarin::opener::win32 {
namespace {

constexpr char16_t replacement = 0xFFFD;
constexpr std::size_t max_path = 260; // MAX_PATH, the terminating null included

void append_utf8(std::string& out, char32_t c) {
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

char16_t upper(char16_t c) {
    return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c;
}

bool is_reserved_name(std::u16string_view element) {
    // The device names count with any extension and with blanks before it ("nul .txt").
    std::u16string_view base = element.substr(0, element.find(u'.'));
    while (!base.empty() && base.back() == u' ')
        base.remove_suffix(1);
    std::u16string name;
    for (const char16_t c : base)
        name += upper(c);
    static constexpr std::array<std::u16string_view, 4> plain = {u"CON", u"PRN", u"AUX", u"NUL"};
    for (const auto reserved : plain) {
        if (name == reserved)
            return true;
    }
    if (name.size() == 4 && (name.starts_with(u"COM") || name.starts_with(u"LPT")) &&
        name[3] >= u'1' && name[3] <= u'9')
        return true;
    return false;
}

bool is_ordinary_element(std::u16string_view element) {
    if (element.empty() || element == u"." || element == u"..")
        return false;
    if (element.back() == u'.' || element.back() == u' ')
        return false;
    for (const char16_t c : element) {
        if (c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'/' ||
            c == u'|' || c == u'?' || c == u'*')
            return false;
    }
    return !is_reserved_name(element);
}

// Whether every element of `rest` (the part after the root) is one an ordinary path keeps.
bool is_ordinary_rest(std::u16string_view rest) {
    if (rest.empty())
        return true;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = rest.find(u'\\', start);
        const std::u16string_view element =
            rest.substr(start, end == std::u16string_view::npos ? end : end - start);
        if (end == std::u16string_view::npos)
            return element.empty() || is_ordinary_element(element);
        if (!is_ordinary_element(element))
            return false;
        start = end + 1;
    }
}

bool is_drive_letter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

} // namespace

WideString to_utf16(std::string_view text) {
    WideString out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const oriel::utf8::Decoded decoded = oriel::utf8::decode(text, i);
        if (!decoded.valid) {
            // One replacement for each byte of an ill-formed sequence.
            out += replacement;
            ++i;
            continue;
        }
        if (decoded.value >= 0x10000) {
            const char32_t offset = decoded.value - 0x10000;
            out += static_cast<char16_t>(0xD800 + (offset >> 10));
            out += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        } else {
            out += static_cast<char16_t>(decoded.value);
        }
        i += decoded.length;
    }
    return out;
}

std::string to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            append_utf8(out, replacement);
        } else {
            append_utf8(out, c);
        }
    }
    return out;
}

WideString quote_argument(std::u16string_view argument) {
    if (!argument.empty() && argument.find_first_of(u" \t\n\v\"") == std::u16string_view::npos)
        return WideString(argument);
    WideString quoted = u"\"";
    std::size_t backslashes = 0;
    for (const char16_t c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"') {
            quoted.append(backslashes * 2 + 1, u'\\');
        } else {
            quoted.append(backslashes, u'\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, u'\\');
    quoted += u'"';
    return quoted;
}

std::optional<WideString> ordinary_form(std::u16string_view path) {
    if (!path.starts_with(u"\\\\?\\"))
        return std::nullopt;
    const std::u16string_view rest = path.substr(4);
    WideString ordinary;
    std::u16string_view elements;
    if (rest.size() >= 3 && is_drive_letter(rest[0]) && rest[1] == u':' && rest[2] == u'\\') {
        ordinary = WideString(rest.substr(0, 3));
        elements = rest.substr(3);
    } else if (rest.size() >= 4 && upper(rest[0]) == u'U' && upper(rest[1]) == u'N' &&
               upper(rest[2]) == u'C' && rest[3] == u'\\') {
        // "\\?\UNC\server\share\..." is "\\server\share\..."; server and share must be there.
        const std::u16string_view share_path = rest.substr(4);
        const std::size_t server_end = share_path.find(u'\\');
        if (server_end == std::u16string_view::npos || server_end == 0)
            return std::nullopt;
        const std::size_t share_end = share_path.find(u'\\', server_end + 1);
        const std::u16string_view share = share_path.substr(
            server_end + 1, share_end == std::u16string_view::npos ? std::u16string_view::npos
                                                                   : share_end - server_end - 1);
        if (!is_ordinary_element(share_path.substr(0, server_end)) || !is_ordinary_element(share))
            return std::nullopt;
        ordinary = u"\\\\" + WideString(share_path.substr(0, share_end == std::u16string_view::npos
                                                                 ? share_path.size()
                                                                 : share_end + 1));
        elements = share_end == std::u16string_view::npos ? std::u16string_view()
                                                          : share_path.substr(share_end + 1);
    } else {
        return std::nullopt;
    }
    if (!is_ordinary_rest(elements))
        return std::nullopt;
    ordinary += elements;
    if (ordinary.size() >= max_path)
        return std::nullopt;
    return ordinary;
}

} // namespace pelmarin::opener::win32
