// The table itself: what the build put into it and how a lookup treats damaged entries.
#include "asset_fixture.h"
#include "descriptor/assets/asset_table.h"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace pelmarin {
namespace {

using testing::brotli_compress;
using testing::bytes_text;
using testing::FixtureFiles;
using testing::page_file;

constexpr std::array<std::string_view, 5> page_files = {
    "index.html", "styles.css", "main.js", "assets/javascript.svg", "assets/oriel.svg",
};

TEST(EmbeddedAssets, holds_exactly_the_five_page_files_as_they_are_in_the_source_tree) {
    const auto table = make_asset_table();
    std::vector<std::string> keys;
    for (const auto& entry : table->entries()) {
        keys.emplace_back(entry.key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"/assets/javascript.svg", "/assets/oriel.svg",
                                              "/index.html", "/main.js", "/styles.css"}));
    for (const auto file : page_files) {
        const auto bytes = table->lookup("/" + std::string(file));
        ASSERT_TRUE(bytes) << file;
        EXPECT_EQ(bytes_text(*bytes), page_file(file)) << file;
    }
}

TEST(EmbeddedAssets, streams_announce_a_22_bit_window) {
    // A stream's first bits give its window size: a set bit, then 22 - 17 in the next three.
    const auto table = make_asset_table();
    for (const auto& entry : table->entries()) {
        ASSERT_FALSE(entry.stream.empty()) << entry.key;
        EXPECT_EQ(entry.stream[0] & 0x0F, 0x01 | (22 - 17) << 1) << entry.key;
    }
}

// SHA-256 from the system's own tool, so that the check does not share code with the build.
std::vector<std::uint8_t> sha256_of_file(const std::string& path) {
    const std::string command = "sha256sum '" + path + "'";
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
    if (!pipe) {
        return {};
    }
    char hex[65] = {};
    if (std::fread(hex, 1, 64, pipe.get()) != 64) {
        return {};
    }
    std::vector<std::uint8_t> digest;
    for (int i = 0; i < 64; i += 2) {
        digest.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    }
    return digest;
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        const std::uint32_t group =
            bytes[i] << 16 | (left > 1 ? bytes[i + 1] << 8 : 0) | (left > 2 ? bytes[i + 2] : 0);
        out += alphabet[group >> 18 & 63];
        out += alphabet[group >> 12 & 63];
        out += left > 1 ? alphabet[group >> 6 & 63] : '=';
        out += left > 2 ? alphabet[group & 63] : '=';
    }
    return out;
}

TEST(EmbeddedAssets, every_page_allows_the_hash_of_main_js) {
#ifdef _WIN32
    GTEST_SKIP() << "the reference digest comes from sha256sum, which Windows lacks";
#endif
    const auto digest = sha256_of_file(std::string(PELMARIN_PAGE_DIR) + "/main.js");
    ASSERT_EQ(digest.size(), 32u) << "sha256sum did not answer";
    const std::string expected = "'sha256-" + base64(digest) + "'";
    ASSERT_EQ(expected.size(), 8 + 44 + 1);

    const auto table = make_asset_table();
    for (const std::string_view page : {"/index.html", "/other.html"}) {
        const auto hashes = table->script_hashes(page);
        ASSERT_EQ(hashes.size(), 1u) << page;
        EXPECT_EQ(hashes[0].kind, oriel::HashKind::script);
        EXPECT_EQ(hashes[0].text, expected);
    }
}

TEST(AssetTable, script_hashes_put_every_page_before_the_page_itself) {
    FixtureFiles files;
    const auto table = files.table(
        {{oriel::HashKind::script, "'sha256-all'"}},
        {{"/a.html",
          {{oriel::HashKind::style, "'sha256-a1'"}, {oriel::HashKind::script, "'sha256-a2'"}}}});
    std::vector<std::string> texts;
    for (const auto& hash : table.script_hashes("/a.html")) {
        texts.push_back(hash.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"'sha256-all'", "'sha256-a1'", "'sha256-a2'"}));
    EXPECT_EQ(table.script_hashes("/b.html").size(), 1u);
    EXPECT_TRUE(FixtureFiles().table().script_hashes("/a.html").empty());
}

TEST(AssetTable, lookup_gives_nothing_for_a_stream_that_does_not_decompress) {
    const std::string text = "body { color: red; } /* enough text to span several bytes */";
    auto valid = brotli_compress(text);
    auto truncated = valid;
    truncated.resize(truncated.size() / 2);
    auto trailing = valid;
    trailing.push_back(0x00);

    FixtureFiles files;
    files.add_stream("/valid.css", valid)
        .add_stream("/empty-stream.css", {})
        .add_stream("/not-brotli.css", {'h', 'e', 'l', 'l', 'o'})
        .add_stream("/truncated.css", truncated)
        .add_stream("/trailing.css", trailing)
        // A header that names a reserved window size.
        .add_stream("/reserved-window.css", {0x11, 0x00, 0x00, 0x00})
        .add("/empty-file.css", "");
    const auto table = files.table();

    ASSERT_TRUE(table.lookup("/valid.css"));
    EXPECT_EQ(bytes_text(*table.lookup("/valid.css")), text);
    const auto empty = table.lookup("/empty-file.css");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    for (const auto key : {"/empty-stream.css", "/not-brotli.css", "/truncated.css",
                           "/trailing.css", "/reserved-window.css", "/absent.css", "valid.css"}) {
        EXPECT_FALSE(table.lookup(key)) << key;
    }
}

TEST(AssetTable, lookup_grows_past_the_stored_length) {
    // A body thousands of times larger than its stream needs the buffer to grow many times.
    const std::string large(1 << 20, 'x');
    FixtureFiles files;
    files.add("/large.txt", large);
    const auto bytes = files.table().lookup("/large.txt");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), large.size());
    EXPECT_EQ(bytes_text(*bytes), large);
}

TEST(AssetTable, first_entry_of_a_key_wins_whatever_the_order_given) {
    FixtureFiles files;
    files.add("/b", "second key").add("/a", "first").add("/a", "duplicate");
    const auto table = files.table();
    EXPECT_EQ(bytes_text(*table.lookup("/a")), "first");
    EXPECT_EQ(bytes_text(*table.lookup("/b")), "second key");
}

} // namespace
} // namespace pelmarin
