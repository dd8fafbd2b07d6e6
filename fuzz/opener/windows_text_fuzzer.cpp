// The Windows layers' text handling with UTF-16 from anywhere (the bytes in pairs, so unpaired
// surrogates occur) and UTF-8 from anywhere: conversions that lose only what is ill-formed,
// arguments that the system's command-line rules read back as exactly themselves, and
// extended-length paths that are shortened only to the same path.
#include "command_line.h"
#include "commands/opener/win32/windows_text.h"
#include "oriel/core/utf16.h"
#include "oriel/core/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace pelmarin::opener::win32;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

bool is_high(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool is_low(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// `text` with every surrogate that is not part of a pair replaced by U+FFFD.
std::u16string well_formed(std::u16string_view text) {
    std::u16string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (is_high(out[i]) && i + 1 < out.size() && is_low(out[i + 1]))
            ++i;
        else if (is_high(out[i]) || is_low(out[i]))
            out[i] = 0xFFFD;
    }
    return out;
}

void check_conversions(std::u16string_view wide, std::string_view narrow) {
    const std::string utf8 = to_utf8(wide);
    check(oriel::utf8::is_well_formed(utf8));
    check(to_utf16(utf8) == well_formed(wide));
    // Text from the system (the environment) keeps a lone surrogate recognisable instead: the
    // result is well-formed exactly when there was none, and otherwise the same.
    const std::string kept =
        oriel::utf16::to_utf8(wide, oriel::utf16::LoneSurrogate::keep_ill_formed);
    const bool lone = well_formed(wide) != std::u16string(wide);
    check(oriel::utf8::is_well_formed(kept) == !lone);
    check(lone || kept == utf8);

    const std::u16string utf16 = to_utf16(narrow);
    check(to_utf8(utf16) == to_utf8(well_formed(utf16)));
    if (oriel::utf8::is_well_formed(narrow))
        check(to_utf8(utf16) == narrow);
}

void check_quoting(std::u16string_view first, std::u16string_view second) {
    const auto one = split_command_line(quote_argument(first));
    check(one.size() == 1 && one[0] == first);
    const auto two = split_command_line(quote_argument(first) + u" " + quote_argument(second));
    check(two.size() == 2 && two[0] == first && two[1] == second);
}

void check_ordinary_form(std::u16string_view path) {
    const auto ordinary = ordinary_form(path);
    if (!ordinary)
        return;
    check(ordinary->size() < 260 && !ordinary->starts_with(u"\\\\?\\"));
    const std::u16string_view rest = path.substr(4);
    if (ordinary->starts_with(u"\\\\"))
        check(rest.size() >= 4 && rest.substr(4) == std::u16string_view(*ordinary).substr(2));
    else
        check(*ordinary == rest);
    // Ordinary paths hold no element that the system would read differently.
    for (const std::u16string_view element : {u"\\.\\", u"\\..\\"})
        check(ordinary->find(element) == std::u16string::npos);
    check(ordinary->find_first_of(u"<>\"/|?*") == std::u16string::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string wide(size / 2, u'\0');
    for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    const std::string_view narrow(reinterpret_cast<const char*>(data), size);

    const std::size_t split = wide.find(u'\0');
    const std::u16string_view first = std::u16string_view(wide).substr(0, split);
    const std::u16string_view second = split == std::u16string::npos
                                           ? std::u16string_view()
                                           : std::u16string_view(wide).substr(split + 1);

    check_conversions(wide, narrow);
    check_quoting(first, second);
    check_ordinary_form(first);
    check_ordinary_form(to_utf16(narrow));
    return 0;
}
