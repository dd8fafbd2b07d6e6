// Serving a request to the application's own origin, from the table built into the program
// and from small tables that show the fallbacks and the error response.
#include "asset_fixture.h"
#include "descriptor/assets/asset_table.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace pelmarin {
namespace {

using testing::bytes_text;
using testing::FixtureFiles;
using testing::page_file;

using Headers = std::vector<std::pair<std::string, std::string>>;

constexpr std::string_view own_origin = "oriel://localhost";

Headers expected_headers(std::string_view origin, std::string_view type) {
    return {{"Access-Control-Allow-Origin", std::string(origin)},
            {"Content-Type", std::string(type)}};
}

struct ServeRow {
    std::string_view url;
    std::string_view file; // the page file whose bytes are served
    std::string_view type;
};

TEST(ServeEmbeddedAssets, answers_every_address_from_the_page_files) {
    const ServeRow rows[] = {
        // The loading page, however it is asked for.
        {"oriel://localhost/", "index.html", "text/html"},
        {"oriel://localhost", "index.html", "text/html"},
        {"oriel://localhost/index.html", "index.html", "text/html"},
        {"oriel://localhost/index", "index.html", "text/html"},
        {"oriel://localhost/?from=start", "index.html", "text/html"},
        {"http://oriel.localhost/", "index.html", "text/html"},
        {"https://oriel.localhost/index.html", "index.html", "text/html"},
        // Each file under its own key, with its type.
        {"oriel://localhost/styles.css", "styles.css", "text/css"},
        {"oriel://localhost/main.js", "main.js", "text/javascript"},
        {"oriel://localhost/assets/javascript.svg", "assets/javascript.svg", "image/svg+xml"},
        {"oriel://localhost/assets/oriel.svg", "assets/oriel.svg", "image/svg+xml"},
        {"http://oriel.localhost/styles.css", "styles.css", "text/css"},
        // Query and fragment are cut off; escapes are decoded before the lookup.
        {"oriel://localhost/styles.css?v=2", "styles.css", "text/css"},
        {"oriel://localhost/styles.css#top", "styles.css", "text/css"},
        {"oriel://localhost/main.js?a=1#b", "main.js", "text/javascript"},
        {"oriel://localhost/%73tyles.css", "styles.css", "text/css"},
        {"oriel://localhost/assets%2Foriel.svg", "assets/oriel.svg", "image/svg+xml"},
        // Backslashes separate too, and "." components vanish.
        {"oriel://localhost/assets%5Coriel.svg", "assets/oriel.svg", "image/svg+xml"},
        {"oriel://localhost/./styles.css", "styles.css", "text/css"},
        {"oriel://localhost//styles.css", "styles.css", "text/css"},
        // One trailing "/" is removed. With two, the file is found but the type comes from
        // the path, whose extension is then "css/".
        {"oriel://localhost/styles.css/", "styles.css", "text/css"},
        {"oriel://localhost/styles.css//", "styles.css", "text/html"},
        // Keys are compared exactly.
        {"oriel://localhost/STYLES.CSS", "index.html", "text/html"},
        {"oriel://localhost/Main.js", "index.html", "text/html"},
        // Unknown paths fall back to the loading page; there is no guessing of extensions.
        {"oriel://localhost/anything", "index.html", "text/html"},
        {"oriel://localhost/assets/", "index.html", "text/html"},
        {"oriel://localhost/assets", "index.html", "text/html"},
        {"oriel://localhost/main", "index.html", "text/html"},
        {"oriel://localhost/styles", "index.html", "text/html"},
        // ".." stays in the key, so it names no file rather than climbing.
        {"oriel://localhost/assets/../styles.css", "index.html", "text/html"},
        {"oriel://localhost/%2e%2e/styles.css", "index.html", "text/html"},
        // A decoded "?" is part of the path, not a query.
        {"oriel://localhost/styles.css%3Fv=2", "index.html", "text/html"},
        // The loading page under another path takes the type that path gives, except that
        // its HTML signature outranks any extension but ".svg".
        {"oriel://localhost/missing.svg", "index.html", "image/svg+xml"},
        {"oriel://localhost/missing.css", "index.html", "text/html"},
        {"oriel://localhost/missing.json", "index.html", "text/html"},
        // Bytes that are not UTF-8 and odd escapes still reach the fallback.
        {"oriel://localhost/%FF%FE", "index.html", "text/html"},
        {"oriel://localhost/%", "index.html", "text/html"},
        {"oriel://localhost/%E2%82%AC", "index.html", "text/html"},
        // An address on another origin has the empty path, which means the loading page.
        {"https://example.com/styles.css", "index.html", "text/html"},
        {"oriel://localhost.example/styles.css", "index.html", "text/html"},
        {"", "index.html", "text/html"},
    };
    const auto table = make_asset_table();
    for (const auto& row : rows) {
        const auto response = table->serve(row.url, own_origin);
        EXPECT_EQ(response.status, 200) << row.url;
        EXPECT_EQ(response.headers, expected_headers(own_origin, row.type)) << row.url;
        EXPECT_EQ(bytes_text(response.body), page_file(row.file)) << row.url;
    }
}

TEST(ServeEmbeddedAssets, names_the_first_page_origin_it_is_given) {
    const auto table = make_asset_table();
    for (const std::string_view origin : {"http://oriel.localhost", "https://oriel.localhost"}) {
        const auto response = table->serve("oriel://localhost/main.js", origin);
        EXPECT_EQ(response.headers, expected_headers(origin, "text/javascript"));
    }
}

TEST(ServeAssets, falls_back_to_the_page_then_its_directory_index) {
    FixtureFiles files;
    files.add("/index.html", "<!DOCTYPE html><p>home</p>")
        .add("/about.html", "<p>about</p>")
        .add("/docs/index.html", "<p>docs</p>")
        .add("/both", "plain file")
        .add("/both.html", "<p>page</p>")
        .add("/broken.txt", "")
        .add_stream("/damaged", {'x'})
        .add("/damaged.html", "<p>damaged falls back</p>");
    const auto table = files.table();
    const struct {
        std::string_view url;
        std::string_view body;
        std::string_view type;
    } rows[] = {
        {"oriel://localhost/about", "<p>about</p>", "text/html"},
        {"oriel://localhost/about/", "<p>about</p>", "text/html"},
        {"oriel://localhost/about.html", "<p>about</p>", "text/html"},
        {"oriel://localhost/docs", "<p>docs</p>", "text/html"},
        {"oriel://localhost/docs/", "<p>docs</p>", "text/html"},
        {"oriel://localhost/docs%5C", "<p>docs</p>", "text/html"},
        // The file itself comes before the page of the same name.
        {"oriel://localhost/both", "plain file", "text/html"},
        // An entry that does not decompress is skipped like an absent one.
        {"oriel://localhost/damaged", "<p>damaged falls back</p>", "text/html"},
        {"oriel://localhost/broken.txt", "", "text/plain"},
        {"oriel://localhost/nowhere", "<!DOCTYPE html><p>home</p>", "text/html"},
    };
    for (const auto& row : rows) {
        const auto response = table.serve(row.url, own_origin);
        EXPECT_EQ(response.status, 200) << row.url;
        EXPECT_EQ(response.headers, expected_headers(own_origin, row.type)) << row.url;
        EXPECT_EQ(bytes_text(response.body), row.body) << row.url;
    }
}

TEST(ServeAssets, html_bodies_are_served_as_utf8_text_and_others_unchanged) {
    FixtureFiles files;
    files.add("/index.html", "<p>\xFF caf\xC3\xA9 \xE2\x82</p>")
        .add("/data.bin", std::string_view("\xFF\xFE\x00\x80", 4));
    const auto table = files.table();

    const auto page = table.serve("oriel://localhost/", own_origin);
    EXPECT_EQ(bytes_text(page.body), "<p>\xEF\xBF\xBD caf\xC3\xA9 \xEF\xBF\xBD</p>");
    EXPECT_EQ(page.headers, expected_headers(own_origin, "text/html"));

    // A UTF-16 byte-order mark says only "text", so the extension decides.
    const auto data = table.serve("oriel://localhost/data.bin", own_origin);
    EXPECT_EQ(bytes_text(data.body), std::string("\xFF\xFE\x00\x80", 4));
    EXPECT_EQ(data.headers, expected_headers(own_origin, "application/octet-stream"));
}

TEST(ServeAssets, without_a_loading_page_answers_500_naming_the_normalised_path) {
    FixtureFiles files;
    files.add("/styles.css", "* {}").add_stream("/index.html", {'n', 'o', 't'});
    const auto table = files.table();
    const struct {
        std::string_view url;
        std::string_view body;
    } rows[] = {
        {"oriel://localhost/nothing", "asset not found: nothing"},
        {"oriel://localhost/", "asset not found: index.html"},
        {"oriel://localhost", "asset not found: index.html"},
        {"https://example.com/styles.css", "asset not found: index.html"},
        {"oriel://localhost/a%20b/?q", "asset not found: a b"},
        {"oriel://localhost/x%FF", "asset not found: x\xEF\xBF\xBD"},
        {"oriel://localhost/STYLES.CSS", "asset not found: STYLES.CSS"},
        {"oriel://localhost//", "asset not found: "},
    };
    for (const auto& row : rows) {
        for (const std::string_view origin : {"oriel://localhost", "http://oriel.localhost"}) {
            const auto response = table.serve(row.url, origin);
            EXPECT_EQ(response.status, 500) << row.url;
            EXPECT_EQ(response.headers, expected_headers(origin, "text/plain")) << row.url;
            EXPECT_EQ(bytes_text(response.body), row.body) << row.url;
        }
    }
    // Files that exist are still served.
    const auto style = table.serve("oriel://localhost/styles.css", own_origin);
    EXPECT_EQ(style.status, 200);
    EXPECT_EQ(bytes_text(style.body), "* {}");
}

TEST(ServeAssets, an_empty_table_answers_every_request_with_the_error) {
    FixtureFiles files;
    const auto response = files.table().serve("oriel://localhost/main.js", own_origin);
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.headers, expected_headers(own_origin, "text/plain"));
    EXPECT_EQ(bytes_text(response.body), "asset not found: main.js");
}

} // namespace
} // namespace pelmarin
