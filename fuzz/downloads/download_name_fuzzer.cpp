// Names that a page or a server suggests for a download, from anywhere: the name offered in the
// save dialog must be one plain file name that every file system stores as it is shown, and
// offering it again must change nothing.
#include "oriel/core/downloads.h"
#include "oriel/core/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

bool is_forbidden(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) ||
           std::u32string_view(U"<>:\"|?*/\\").find(c) != std::u32string_view::npos ||
           c == 0x2028 || c == 0x2029 || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x061C ||
           c == 0xFEFF;
}

// Windows opens a device for these names, with any extension and with blanks before it.
bool is_device_name(std::string_view name) {
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (char& c : stem)
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

void check_name(std::string_view name) {
    check(!name.empty() && name.size() <= 255);
    check(oriel::utf8::is_well_formed(name));
    std::size_t position = 0;
    while (position < name.size()) {
        const auto decoded = oriel::utf8::decode(name, position);
        check(!is_forbidden(decoded.value));
        position += decoded.length;
    }
    // Windows drops dots and blanks at the end of a name, so such a name would be saved, and
    // checked for an existing file, under another name than the one shown.
    for (const char end : {name.front(), name.back()})
        check(end != '.' && end != ' ' && end != '\t');
    check(!is_device_name(name));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view suggested(reinterpret_cast<const char*>(data), size);
    const std::string name = oriel::sanitize_download_name(suggested);
    check_name(name);
    check(oriel::sanitize_download_name(name) == name);

    const std::string partial = oriel::partial_download_name(name, "XXXXXX");
    check(partial.size() <= 255 && partial.starts_with('.') && partial.ends_with(".XXXXXX.part"));
    check(oriel::utf8::is_well_formed(partial));
    return 0;
}
