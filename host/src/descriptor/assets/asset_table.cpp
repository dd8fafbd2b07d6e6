#include "descriptor/assets/asset_table.h"

#include <algorithm>
#include <brotli/decode.h>
#include <utility>

namespace pelmarin {
namespace {

using DecoderPointer = std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)>;

// Decompresses one complete stream into a fresh buffer that starts at the stored length.
// Anything short of exactly one complete stream (an error, a truncated stream, bytes after
// its end) gives nothing, so that a damaged entry counts as absent.
std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> stream) {
    DecoderPointer decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr),
                           &BrotliDecoderDestroyInstance);
    if (!decoder) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out(stream.size());
    std::size_t written = 0;
    const std::uint8_t* next_in = stream.data();
    std::size_t available_in = stream.size();
    bool needs_more_output = false;
    for (;;) {
        if (written == out.size() || needs_more_output) {
            out.resize(std::max<std::size_t>(out.size() * 2, 256));
        }
        std::uint8_t* next_out = out.data() + written;
        std::size_t available_out = out.size() - written;
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        written = out.size() - available_out;
        switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            if (available_in != 0) {
                return std::nullopt;
            }
            out.resize(written);
            return out;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            needs_more_output = true;
            break;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        case BROTLI_DECODER_RESULT_ERROR:
            return std::nullopt;
        }
    }
}

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

std::size_t next_separator(std::string_view path, std::size_t from) {
    while (from < path.size() && !is_separator(path[from])) {
        ++from;
    }
    return from;
}

// The length of a drive ("C:") or share ("\\server\share") prefix at the start of `path`.
std::size_t prefix_length(std::string_view path) {
    const auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (path.size() >= 2 && is_letter(path[0]) && path[1] == ':') {
        return 2;
    }
    if (path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]) &&
        !is_separator(path[2])) {
        const std::size_t server_end = next_separator(path, 2);
        if (server_end + 1 < path.size() && !is_separator(path[server_end + 1])) {
            return next_separator(path, server_end + 1);
        }
    }
    return 0;
}

} // namespace

AssetTable::AssetTable(std::span<const AssetEntry> files,
                       std::vector<oriel::CspHashSource> every_page, PageHashes per_page)
    : files_(files.begin(), files.end()), every_page_(std::move(every_page)),
      per_page_(std::move(per_page)) {
    std::stable_sort(files_.begin(), files_.end(),
                     [](const AssetEntry& a, const AssetEntry& b) { return a.key < b.key; });
}

std::optional<std::vector<std::uint8_t>> AssetTable::lookup(std::string_view key) const {
    const auto entry = std::lower_bound(files_.begin(), files_.end(), key,
                                        [](const AssetEntry& candidate, std::string_view wanted) {
                                            return candidate.key < wanted;
                                        });
    if (entry == files_.end() || entry->key != key) {
        return std::nullopt;
    }
    return decompress(entry->stream);
}

std::vector<oriel::CspHashSource> AssetTable::script_hashes(std::string_view html_key) const {
    std::vector<oriel::CspHashSource> hashes = every_page_;
    if (const auto page = per_page_.find(html_key); page != per_page_.end()) {
        hashes.insert(hashes.end(), page->second.begin(), page->second.end());
    }
    return hashes;
}

std::string asset_key(std::string_view path) {
    std::string key;
    std::size_t position = prefix_length(path);
    if (position > 0) {
        key += '/';
        key += path.substr(0, position);
    }
    while (position < path.size()) {
        const std::size_t end = next_separator(path, position);
        const std::string_view component = path.substr(position, end - position);
        if (!component.empty() && component != ".") {
            key += '/';
            key += component;
        }
        position = end + 1;
    }
    return key.empty() ? "/" : key;
}

} // namespace pelmarin
