#include "commands/opener/win32/windows_text.h"

#include "oriel/core/utf16.h"

#include <array>

namespace pelmarin::opener::win32 {
namespace {

constexpr std::size_t max_path = 260; // MAX_PATH, the terminating null included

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
    return oriel::utf16::from_utf8(text);
}

std::string to_utf8(std::u16string_view text) {
    return oriel::utf16::to_utf8(text);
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
