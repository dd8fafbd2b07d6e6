// The media type of a served body: signatures first, the extension table otherwise.
#include "descriptor/assets/media_type.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace pelmarin {
namespace {

using namespace std::string_view_literals;

std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct TypeRow {
    std::string_view body;
    std::string_view path;
    std::string_view type;
};

TEST(MediaType, signatures_name_common_formats_whatever_the_extension) {
    const TypeRow rows[] = {
        {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"sv, "a.txt", "image/png"},
        {"\xFF\xD8\xFF\xE0"sv, "a.txt", "image/jpeg"},
        {"GIF87a..."sv, "a.txt", "image/gif"},
        {"GIF89a..."sv, "a.txt", "image/gif"},
        {"RIFF\x24\0\0\0WEBPVP8 "sv, "a.txt", "image/webp"},
        {"BM\x36\0\0\0"sv, "a.txt", "image/bmp"},
        {"\0\0\x01\0\x01\0"sv, "a.txt", "image/vnd.microsoft.icon"},
        {"ID3\x03\0"sv, "a.txt", "audio/mpeg"},
        {"OggS\0\x02"sv, "a.txt", "audio/ogg"},
        {"RIFF\x24\x08\0\0WAVEfmt "sv, "a.txt", "audio/wav"},
        {"\0\0\0\x18"
         "ftypmp42"sv,
         "a.txt", "video/mp4"},
        {"\x1A\x45\xDF\xA3\x9F"sv, "a.txt", "video/webm"},
        {"wOFF\0\x01\0\0"sv, "a.txt", "font/woff"},
        {"wOF2\0\x01\0\0"sv, "a.txt", "font/woff2"},
        {"\0\x01\0\0\0\x0E"sv, "a.txt", "font/ttf"},
        {"OTTO\0\x0B"sv, "a.txt", "font/otf"},
        {"PK\x03\x04\x14\0"sv, "a.txt", "application/zip"},
        {"\x1F\x8B\x08\0"sv, "a.txt", "application/gzip"},
        {"7z\xBC\xAF\x27\x1C\0\x04"sv, "a.txt", "application/x-7z-compressed"},
        {"Rar!\x1A\x07\x01\0"sv, "a.txt", "application/vnd.rar"},
        {"%PDF-1.7\n"sv, "a.txt", "application/pdf"},
        {"\0asm\x01\0\0\0"sv, "a.txt", "application/wasm"},
        {"<?xml version=\"1.0\"?><r/>", "a.txt", "text/xml"},
        {" \n<?xml version=\"1.0\"?>", "a.txt", "text/xml"},
        {"#!/bin/sh\necho hi\n", "a.txt", "text/x-shellscript"},
        // A signature outranks the extension table, including its own entry for the type.
        {"\x89PNG\r\n\x1A\n"sv, "a.css", "image/png"},
        {"%PDF-1.4", "a.js", "application/pdf"},
        // Too short to hold the signature, or only alike: the extension decides.
        {"\x89PNG\r\n\x1A"sv, "a.txt", "text/plain"},
        {"RIFF\x24\0\0\0WEB"sv, "a.txt", "text/plain"},
        {"RIFF\x24\0\0\0AVI "sv, "a.txt", "text/plain"},
        {"GIF88a", "a.txt", "text/plain"},
        {"<?XML version=\"1.0\"?>", "a.txt", "text/plain"},
        {"\0\0\0\x18"
         "ftip"sv,
         "a.txt", "text/plain"},
        {"", "a.txt", "text/plain"},
        {" #!/bin/sh", "a.txt", "text/plain"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(media_type(bytes(row.body), row.path), row.type)
            << ::testing::PrintToString(std::string(row.body)) << " at " << row.path;
    }
}

TEST(MediaType, text_plain_signatures_leave_the_choice_to_the_extension) {
    const TypeRow rows[] = {
        {"\xEF\xBB\xBF* { margin: 0; }", "styles.css", "text/css"},
        {"\xEF\xBB\xBF"
         "const a = 1;",
         "main.js", "text/javascript"},
        {"\xFE\xFF\0a"sv, "notes.txt", "text/plain"},
        {"\xFF\xFE"
         "a\0"sv,
         "data.json", "application/json"},
        {"\xEF\xBB\xBF", "no-extension", "text/html"},
    };
    for (const auto& row : rows) {
        ASSERT_EQ(sniff_signature(bytes(row.body)), "text/plain") << row.path;
        EXPECT_EQ(media_type(bytes(row.body), row.path), row.type) << row.path;
    }
}

TEST(MediaType, svg_paths_skip_the_signatures) {
    const TypeRow rows[] = {
        {"<!DOCTYPE html><html>", "missing.svg", "image/svg+xml"},
        {"<?xml version=\"1.0\"?><svg/>", "a.svg", "image/svg+xml"},
        {"\x89PNG\r\n\x1A\n"sv, "a.svg", "image/svg+xml"},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "assets/oriel.svg", "image/svg+xml"},
        // Only the exact ending counts.
        {"<html>", "a.SVG", "text/html"},
        {"\x89PNG\r\n\x1A\n"sv, "a.svg/", "image/png"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(media_type(bytes(row.body), row.path), row.type) << row.path;
    }
}

constexpr std::array<std::string_view, 17> html_patterns = {
    "<!DOCTYPE HTML", "<HTML", "<HEAD",  "<SCRIPT", "<IFRAME", "<H1",   "<DIV", "<FONT",
    "<TABLE",         "<A",    "<STYLE", "<TITLE",  "<B",      "<BODY", "<BR",  "<P",
    "<!--",
};

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

TEST(MediaType, html_patterns_need_a_space_or_angle_bracket_after_them) {
    for (const auto pattern : html_patterns) {
        const std::string upper(pattern);
        const std::string mixed = lower(pattern.substr(0, 2)) + std::string(pattern.substr(2));
        for (const std::string& body :
             {upper + ">", lower(pattern) + " ", mixed + ">x", " \t\n\r\f" + upper + " "}) {
            EXPECT_EQ(media_type(bytes(body), "a.css"), "text/html") << body;
        }
        for (const std::string& body : {upper, upper + "x", upper + "\t", upper + "/",
                                        "\v" + upper + ">", "x" + upper + ">"}) {
            EXPECT_EQ(media_type(bytes(body), "a.css"), "text/css") << body;
        }
    }
}

TEST(MediaType, html_signature_rows) {
    const TypeRow rows[] = {
        {"<!DOCTYPE html>\n<html lang=\"en\">", "index.html", "text/html"},
        {"<!doctype html>", "x.js", "text/html"},
        {"<!DOCTYPEhtml>", "x.js", "text/javascript"},
        {"<!DOCTYPE  html>", "x.js", "text/javascript"},
        {"<a href=\"/\">", "x.txt", "text/html"},
        {"<abbr>", "x.txt", "text/plain"},
        {"<br>", "x.txt", "text/html"},
        {"<b>", "x.txt", "text/html"},
        {"<h2>", "x.txt", "text/plain"},
        {"<!-- comment -->", "x.txt", "text/html"},
        {"<!--comment-->", "x.txt", "text/plain"},
        {"<svg>", "x.txt", "text/plain"},
        {"   ", "x.txt", "text/plain"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(media_type(bytes(row.body), row.path), row.type) << row.body;
    }
}

TEST(MediaType, extension_table_compares_the_text_after_the_last_dot) {
    const struct {
        std::string_view path;
        std::string_view type;
    } rows[] = {
        {"a.css", "text/css"},
        {"a.less", "text/css"},
        {"a.sass", "text/css"},
        {"a.styl", "text/css"},
        {"a.csv", "text/csv"},
        {"a.html", "text/html"},
        {"a.ico", "image/vnd.microsoft.icon"},
        {"a.js", "text/javascript"},
        {"a.mjs", "text/javascript"},
        {"a.json", "application/json"},
        {"a.jsonld", "application/ld+json"},
        {"a.mp4", "video/mp4"},
        {"a.bin", "application/octet-stream"},
        {"a.rtf", "application/rtf"},
        {"a.svg", "image/svg+xml"},
        {"a.txt", "text/plain"},
        // Anything else, including other cases of the same letters, is HTML.
        {"a.CSS", "text/html"},
        {"a.png", "text/html"},
        {"a.htm", "text/html"},
        {"a.", "text/html"},
        {"", "text/html"},
        {"archive.tar.gz", "text/html"},
        {"min.js.map", "text/html"},
        {"styles.css.txt", "text/plain"},
        // The last "." may lie in a directory name, and a path without one is its own
        // extension.
        {"v1.2/readme", "text/html"},
        {"dir.css/file", "text/html"},
        {"css", "text/css"},
        {"json", "application/json"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(media_type_by_extension(row.path), row.type) << row.path;
        EXPECT_EQ(media_type(bytes("plain words"), row.path), row.type) << row.path;
    }
}

} // namespace
} // namespace pelmarin
