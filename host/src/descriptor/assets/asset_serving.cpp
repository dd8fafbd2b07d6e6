#include "descriptor/assets/asset_serving.h"

#include "descriptor/assets/asset_table.h"
#include "descriptor/assets/media_type.h"
#include "oriel/core/own_origin.h"
#include "oriel/core/percent_decode.h"
#include "oriel/core/utf8.h"

#include <array>
#include <optional>
#include <utility>

namespace pelmarin {
namespace {

constexpr std::array<std::string_view, 3> own_origins = {
    oriel::custom_scheme_own_origin,
    oriel::localhost_own_origin,
    oriel::secure_localhost_own_origin,
};

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

struct FoundFile {
    std::string key;
    std::vector<std::uint8_t> bytes;
};

// The lookup with its fallbacks. A path that names no file falls back to the same path as a
// page, then as a directory with an index page, and finally to the loading page, so that any
// address on the origin shows something; an entry that does not decompress counts as absent.
// The shell's log would note each fallback, but the application installs no log sink.
std::optional<FoundFile> find_file(const AssetTable& table, const std::string& path) {
    const std::array<std::string, 4> candidates = {
        asset_key(path),
        asset_key(path + ".html"),
        asset_key(path + "/index.html"),
        "/index.html",
    };
    for (const auto& key : candidates) {
        if (auto bytes = table.lookup(key)) {
            return FoundFile{key, std::move(*bytes)};
        }
    }
    return std::nullopt;
}

std::vector<std::uint8_t> to_bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

} // namespace

std::string_view requested_path(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    for (const std::string_view origin : own_origins) {
        if (url.starts_with(origin)) {
            const std::string_view rest = url.substr(origin.size());
            // "oriel://localhost.example/" or "oriel://localhost:8080/" is another origin.
            if (rest.empty() || rest.front() == '/') {
                return rest;
            }
        }
    }
    return {};
}

std::string normalize_request_path(std::string_view path) {
    if (path.ends_with('/')) {
        path.remove_suffix(1);
    }
    std::string decoded = lossy_utf8(oriel::percent_decode(path));
    if (decoded.empty()) {
        return "index.html";
    }
    if (decoded.front() == '/') {
        decoded.erase(0, 1);
    }
    return decoded;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        // One replacement for each ill-formed sequence: a byte that begins none, or the part of
        // a sequence that was well-formed before it broke off.
        const oriel::utf8::Decoded decoded = oriel::utf8::decode(bytes, i);
        if (decoded.valid) {
            out += bytes.substr(i, decoded.length);
        } else {
            out += replacement_character;
        }
        i += decoded.length;
    }
    return out;
}

oriel::AssetResponse AssetTable::serve(std::string_view url,
                                       std::string_view first_page_origin) const {
    oriel::AssetResponse response;
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(first_page_origin));

    const std::string path = normalize_request_path(requested_path(url));
    auto found = find_file(*this, path);
    if (!found) {
        response.status = 500;
        response.headers.emplace_back("Content-Type", "text/plain");
        response.body = to_bytes("asset not found: " + path);
        return response;
    }

    if (found->key.ends_with(".html")) {
        const std::string_view raw(reinterpret_cast<const char*>(found->bytes.data()),
                                   found->bytes.size());
        response.body = to_bytes(lossy_utf8(raw));
    } else {
        response.body = std::move(found->bytes);
    }
    response.headers.emplace_back("Content-Type", std::string(media_type(response.body, path)));
    response.status = 200;
    return response;
}

} // namespace pelmarin
