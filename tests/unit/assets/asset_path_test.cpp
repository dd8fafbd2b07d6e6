// How a request address becomes the key that the table is searched for.
#include "descriptor/assets/asset_serving.h"
#include "descriptor/assets/asset_table.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace pelmarin {
namespace {

struct Row {
    std::string_view input;
    std::string_view expected;
};

// For rows whose texts are built in place or hold NUL bytes.
struct TextRow {
    std::string input;
    std::string expected;
};

TEST(AssetKey, reads_the_path_as_a_windows_path) {
    const Row rows[] = {
        {"index.html", "/index.html"},
        {"/styles.css", "/styles.css"},
        {"assets\\javascript.svg", "/assets/javascript.svg"},
        {"assets/oriel.svg", "/assets/oriel.svg"},
        // Only a separator, or nothing at all, is the root.
        {"/", "/"},
        {"\\", "/"},
        {"", "/"},
        {"//\\//", "/"},
        // A run of separators of either kind counts as one; a trailing one adds nothing.
        {"a//b", "/a/b"},
        {"a\\/\\b", "/a/b"},
        {"assets/", "/assets"},
        // "." components go, ".." components stay, so no key can climb out of the table.
        {"./a/./b/.", "/a/b"},
        {".", "/"},
        {"a/../b", "/a/../b"},
        {"../styles.css", "/../styles.css"},
        {"..", "/.."},
        {"...", "/..."},
        {".hidden", "/.hidden"},
        // Keys keep their case: the lookup compares bytes.
        {"STYLES.CSS", "/STYLES.CSS"},
        // A drive or share prefix stays in front as written.
        {"C:\\pages\\x.html", "/C:/pages/x.html"},
        {"c:x", "/c:/x"},
        {"C:", "/C:"},
        {"\\\\server\\share\\x", "/\\\\server\\share/x"},
        {"//server/share", "///server/share"},
        // Without a share there is no share prefix, and the separators collapse.
        {"//server", "/server"},
        {"1:x", "/1:x"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(asset_key(row.input), row.expected) << "path: " << row.input;
    }
}

TEST(RequestedPath, takes_what_follows_the_own_origin) {
    const Row rows[] = {
        {"oriel://localhost/styles.css", "/styles.css"},
        {"oriel://localhost/", "/"},
        {"oriel://localhost", ""},
        {"http://oriel.localhost/main.js", "/main.js"},
        {"https://oriel.localhost/assets/oriel.svg", "/assets/oriel.svg"},
        {"https://oriel.localhost", ""},
        // The address is cut at the first "?" or "#", whichever comes first.
        {"oriel://localhost/styles.css?v=2", "/styles.css"},
        {"oriel://localhost/styles.css#top", "/styles.css"},
        {"oriel://localhost/a#b?c", "/a"},
        {"oriel://localhost/a?b#c", "/a"},
        {"oriel://localhost?x=1", ""},
        {"oriel://localhost#/styles.css", ""},
        // Escapes are left for the normalisation.
        {"oriel://localhost/%3F", "/%3F"},
        // Any other origin gives the empty path, even one that begins with ours.
        {"oriel://localhost.example/styles.css", ""},
        {"oriel://localhost:8080/styles.css", ""},
        {"oriel://localhostx", ""},
        {"http://localhost/styles.css", ""},
        {"https://example.com/oriel://localhost/styles.css", ""},
        {"file:///etc/passwd", ""},
        {"oriel:/localhost/styles.css", ""},
        {"", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(requested_path(row.input), row.expected) << "url: " << row.input;
    }
}

TEST(NormalizeRequestPath, decodes_and_trims_the_path) {
    const TextRow rows[] = {
        {"", "index.html"},
        {"/", "index.html"},
        {"/styles.css", "styles.css"},
        {"styles.css", "styles.css"},
        // One trailing "/" goes before decoding, and only one.
        {"/styles.css/", "styles.css"},
        {"/assets/", "assets"},
        {"//", ""},
        {"/a//", "a/"},
        // Escapes give bytes, in either case of hex digit; a "%" without two digits stays.
        {"/%73tyles.css", "styles.css"},
        {"/%2e%2E/x", "../x"},
        {"/a%20b", "a b"},
        {"/%", "%"},
        {"/%4", "%4"},
        {"/%zz", "%zz"},
        {"/%%41", "%A"},
        {"/%4%41", "%4A"},
        // A decoded "/" counts like any other once the trailing "/" has been handled.
        {"/a%2F", "a/"},
        {"/%2F", "/"},
        {"%2F", ""},
        {"/%00", std::string("\0", 1)},
        // The decoded bytes are read as UTF-8.
        {"/%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
        {"/%E2%82%AC", "\xE2\x82\xAC"},
        {"/%FF", "\xEF\xBF\xBD"},
        {"/%C3", "\xEF\xBF\xBD"},
        {"/\xC3\xA9", "\xC3\xA9"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(normalize_request_path(row.input), row.expected) << "path: " << row.input;
    }
}

TEST(LossyUtf8, replaces_each_invalid_sequence_once) {
    const std::string r = "\xEF\xBF\xBD";
    const std::string rr = r + r;
    const std::string rrr = rr + r;
    const TextRow rows[] = {
        {"", ""},
        {"plain ascii", "plain ascii"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        // Bytes that never begin a character: each is one replacement.
        {"\x80", r},
        {"\xBF\x80", rr},
        {"\xC0\xAF", rr},
        {"\xC1\xBF", rr},
        {"\xF5\x80\x80\x80", rrr + r},
        {"\xFF", r},
        // A sequence cut short is one replacement however much of it is there.
        {"\xC3", r},
        {"\xE2\x82", r},
        {"\xF0\x9F\x98", r},
        {"\xE2\x82x", r + "x"},
        {"\xF0\x9F\x98\xC3\xA9", r + "\xC3\xA9"},
        // Overlong forms, surrogates and code points past U+10FFFF fail at the second byte.
        {"\xE0\x80\x80", rrr},
        {"\xED\xA0\x80", rrr},
        {"\xED\x9F\xBF", "\xED\x9F\xBF"},
        {"\xF0\x80\x80\x80", rrr + r},
        {"\xF4\x90\x80\x80", rrr + r},
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(lossy_utf8(row.input), row.expected)
            << "bytes: " << ::testing::PrintToString(row.input);
    }
}

} // namespace
} // namespace pelmarin
