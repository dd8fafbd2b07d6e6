#include "oriel/core/downloads.h"

#include "oriel/core/utf8.h"

#include <array>

namespace oriel {
namespace {

constexpr std::size_t max_name_bytes = 255;
// An extension longer than this is taken for part of the name when a name has to be cut.
constexpr std::size_t max_kept_extension = 16;

bool is_replaced(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    switch (c) {
    case U'<':
    case U'>':
    case U':':
    case U'"':
    case U'|':
    case U'?':
    case U'*':
    case U'\u2028':
    case U'\u2029':
        return true;
    default:
        break;
    }
    // Marks that reorder text on screen, which make "evil\u202Etxt.exe" read "evilexe.txt".
    return (c >= 0x200E && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x061C || c == 0xFEFF;
}

bool is_trimmed(char c) {
    return c == '.' || c == ' ' || c == '\t';
}

// "CON", "con.txt", "LPT1.tar.gz": Windows opens a device for these, whatever the extension.
bool is_device_name(std::string_view name) {
    const std::string_view stem = name.substr(0, name.find('.'));
    std::string upper;
    for (char c : stem) {
        if (c == ' ')
            break;
        upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    static constexpr std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
    for (std::string_view device : plain) {
        if (upper == device)
            return true;
    }
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
           upper[3] >= '1' && upper[3] <= '9';
}

// The longest prefix of `text` of at most `bytes` bytes that ends between two characters.
std::string_view utf8_prefix(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes)
        return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace

std::string sanitize_download_name(std::string_view suggested) {
    std::string cleaned;
    std::size_t position = 0;
    while (position < suggested.size()) {
        const utf8::Decoded decoded = utf8::decode(suggested, position);
        const std::string_view bytes = suggested.substr(position, decoded.length);
        position += decoded.length;
        if (!decoded.valid || is_replaced(decoded.value)) {
            cleaned += '_';
        } else if (decoded.value == U'/' || decoded.value == U'\\') {
            // Only the last component names the file.
            cleaned.clear();
        } else {
            cleaned += bytes;
        }
    }

    std::size_t start = 0;
    while (start < cleaned.size() && is_trimmed(cleaned[start]))
        ++start;
    std::size_t end = cleaned.size();
    while (end > start && is_trimmed(cleaned[end - 1]))
        --end;
    std::string name = cleaned.substr(start, end - start);
    if (name.empty())
        return std::string(fallback_download_name);
    if (is_device_name(name))
        name.insert(0, "_");

    if (name.size() > max_name_bytes) {
        const std::size_t dot = name.rfind('.');
        std::string_view extension;
        if (dot != std::string::npos && dot > 0 && name.size() - dot <= max_kept_extension)
            extension = std::string_view(name).substr(dot);
        std::string_view stem =
            utf8_prefix(std::string_view(name).substr(0, name.size() - extension.size()),
                        max_name_bytes - extension.size());
        // The cut may leave the stem ending in a dot or a blank, which would end the name
        // where the extension was dropped.
        while (!stem.empty() && is_trimmed(stem.back()))
            stem.remove_suffix(1);
        name = std::string(stem) + std::string(extension);
    }
    return name;
}

std::filesystem::path download_folder(const std::optional<std::filesystem::path>& configured,
                                      const std::filesystem::path& home,
                                      bool home_downloads_exists) {
    if (configured && !configured->empty() && *configured != home)
        return *configured;
    if (home_downloads_exists)
        return home / "Downloads";
    return home;
}

std::string partial_download_name(std::string_view chosen, std::string_view unique,
                                  std::string_view engine_suffix) {
    // Room for the marks around the name, so that the partial file's name stays within what
    // a file system takes.
    constexpr std::string_view suffix = ".part";
    const std::size_t room =
        max_name_bytes - 1 - 1 - unique.size() - suffix.size() - engine_suffix.size();
    return "." + std::string(utf8_prefix(chosen, room)) + "." + std::string(unique) +
           std::string(suffix);
}

DownloadCloseQuestion download_close_question(const std::vector<std::string>& names) {
    if (names.size() == 1)
        return {"Download in progress", "A download is in progress: " + names.front(),
                "Closing the window cancels it and removes the unfinished file.",
                "Cancel download and close", "Keep downloading"};
    // Past a few names the question would grow taller than the screen; the rest are counted.
    constexpr std::size_t max_named = 3;
    const std::size_t named = names.size() > max_named ? max_named : names.size();
    std::string list;
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0)
            list += (i + 1 == named && named == names.size()) ? " and " : ", ";
        list += names[i];
    }
    if (named < names.size())
        list += " and " + std::to_string(names.size() - named) + " more";
    return {"Downloads in progress",
            std::to_string(names.size()) + " downloads are in progress: " + list,
            "Closing the window cancels them and removes their unfinished files.",
            "Cancel downloads and close", "Keep downloading"};
}

} // namespace oriel
