#include "descriptor/assets/media_type.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace pelmarin {
namespace {

using namespace std::string_view_literals;

// A leading-byte signature. Where `mask` is given, only the bytes under a 0xFF mask byte are
// compared, for formats whose marker follows a size field.
struct Signature {
    std::string_view bytes;
    std::string_view mask;
    std::string_view type;
};

// Binary formats are recognised by their magic numbers. The byte-order marks say only that
// the body is text, which leaves the decision to the extension.
constexpr std::array signatures = {
    Signature{"\x89PNG\r\n\x1A\n"sv, {}, "image/png"},
    Signature{"\xFF\xD8\xFF"sv, {}, "image/jpeg"},
    Signature{"GIF87a"sv, {}, "image/gif"},
    Signature{"GIF89a"sv, {}, "image/gif"},
    Signature{"RIFF\0\0\0\0WEBP"sv, "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF"sv, "image/webp"},
    Signature{"BM"sv, {}, "image/bmp"},
    Signature{"\0\0\x01\0"sv, {}, "image/vnd.microsoft.icon"},
    Signature{"ID3"sv, {}, "audio/mpeg"},
    Signature{"OggS"sv, {}, "audio/ogg"},
    Signature{"RIFF\0\0\0\0WAVE"sv, "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF"sv, "audio/wav"},
    Signature{"\0\0\0\0ftyp"sv, "\0\0\0\0\xFF\xFF\xFF\xFF"sv, "video/mp4"},
    Signature{"\x1A\x45\xDF\xA3"sv, {}, "video/webm"},
    Signature{"wOFF"sv, {}, "font/woff"},
    Signature{"wOF2"sv, {}, "font/woff2"},
    Signature{"\0\x01\0\0"sv, {}, "font/ttf"},
    Signature{"OTTO"sv, {}, "font/otf"},
    Signature{"PK\x03\x04"sv, {}, "application/zip"},
    Signature{"\x1F\x8B\x08"sv, {}, "application/gzip"},
    Signature{"7z\xBC\xAF\x27\x1C"sv, {}, "application/x-7z-compressed"},
    Signature{"Rar!\x1A\x07"sv, {}, "application/vnd.rar"},
    Signature{"%PDF-"sv, {}, "application/pdf"},
    Signature{"\0asm"sv, {}, "application/wasm"},
    Signature{"#!"sv, {}, "text/x-shellscript"},
    Signature{"\xEF\xBB\xBF"sv, {}, "text/plain"},
    Signature{"\xFE\xFF"sv, {}, "text/plain"},
    Signature{"\xFF\xFE"sv, {}, "text/plain"},
};

// The HTML patterns of the WHATWG MIME Sniffing Standard, each followed by a space or ">".
constexpr std::array<std::string_view, 17> html_patterns = {
    "<!DOCTYPE HTML", "<HTML", "<HEAD",  "<SCRIPT", "<IFRAME", "<H1",   "<DIV", "<FONT",
    "<TABLE",         "<A",    "<STYLE", "<TITLE",  "<B",      "<BODY", "<BR",  "<P",
    "<!--",
};

struct ExtensionType {
    std::string_view extension;
    std::string_view type;
};

constexpr std::array extension_types = {
    ExtensionType{"css", "text/css"},
    ExtensionType{"less", "text/css"},
    ExtensionType{"sass", "text/css"},
    ExtensionType{"styl", "text/css"},
    ExtensionType{"csv", "text/csv"},
    ExtensionType{"html", "text/html"},
    ExtensionType{"ico", "image/vnd.microsoft.icon"},
    ExtensionType{"js", "text/javascript"},
    ExtensionType{"mjs", "text/javascript"},
    ExtensionType{"json", "application/json"},
    ExtensionType{"jsonld", "application/ld+json"},
    ExtensionType{"mp4", "video/mp4"},
    ExtensionType{"bin", "application/octet-stream"},
    ExtensionType{"rtf", "application/rtf"},
    ExtensionType{"svg", "image/svg+xml"},
    ExtensionType{"txt", "text/plain"},
};

bool matches(std::span<const std::uint8_t> body, const Signature& signature) {
    if (body.size() < signature.bytes.size()) {
        return false;
    }
    for (std::size_t i = 0; i < signature.bytes.size(); ++i) {
        const auto mask = signature.mask.empty() ? std::uint8_t{0xFF}
                                                 : static_cast<std::uint8_t>(signature.mask[i]);
        if ((body[i] & mask) != (static_cast<std::uint8_t>(signature.bytes[i]) & mask)) {
            return false;
        }
    }
    return true;
}

std::uint8_t ascii_upper(std::uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

// Whether `text` follows at the start of `body`, ignoring ASCII case.
bool starts_with_ignoring_case(std::span<const std::uint8_t> body, std::string_view text) {
    if (body.size() < text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ascii_upper(body[i]) != ascii_upper(static_cast<std::uint8_t>(text[i]))) {
            return false;
        }
    }
    return true;
}

std::span<const std::uint8_t> skip_leading_whitespace(std::span<const std::uint8_t> body) {
    std::size_t start = 0;
    while (start < body.size() &&
           (body[start] == '\t' || body[start] == '\n' || body[start] == '\f' ||
            body[start] == '\r' || body[start] == ' ')) {
        ++start;
    }
    return body.subspan(start);
}

bool is_html(std::span<const std::uint8_t> body) {
    const auto text = skip_leading_whitespace(body);
    for (const std::string_view pattern : html_patterns) {
        if (starts_with_ignoring_case(text, pattern) && text.size() > pattern.size() &&
            (text[pattern.size()] == ' ' || text[pattern.size()] == '>')) {
            return true;
        }
    }
    return false;
}

bool is_xml(std::span<const std::uint8_t> body) {
    const auto text = skip_leading_whitespace(body);
    constexpr std::string_view declaration = "<?xml";
    return text.size() >= declaration.size() &&
           std::equal(declaration.begin(), declaration.end(), text.begin());
}

} // namespace

std::optional<std::string_view> sniff_signature(std::span<const std::uint8_t> body) {
    for (const auto& signature : signatures) {
        if (matches(body, signature)) {
            return signature.type;
        }
    }
    if (is_html(body)) {
        return "text/html";
    }
    if (is_xml(body)) {
        return "text/xml";
    }
    return std::nullopt;
}

std::string_view media_type_by_extension(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
    for (const auto& entry : extension_types) {
        if (entry.extension == extension) {
            return entry.type;
        }
    }
    return "text/html";
}

std::string_view media_type(std::span<const std::uint8_t> body, std::string_view path) {
    // An SVG document is XML text that a signature would misname, so its extension decides.
    if (path.ends_with(".svg")) {
        return media_type_by_extension(path);
    }
    if (const auto sniffed = sniff_signature(body); sniffed && *sniffed != "text/plain") {
        return *sniffed;
    }
    return media_type_by_extension(path);
}

} // namespace pelmarin
