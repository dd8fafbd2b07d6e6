#pragma once

#include "descriptor/assets/asset_table.h"

#include <brotli/encode.h>
#include <deque>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmarin::testing {

inline std::vector<std::uint8_t> brotli_compress(std::string_view text) {
    std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
    std::vector<std::uint8_t> stream(size);
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, 22, BROTLI_MODE_GENERIC, text.size(),
                               reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                               stream.data())) {
        throw std::runtime_error("brotli compression failed");
    }
    stream.resize(size);
    return stream;
}

inline std::string bytes_text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// A page file of the source tree, as the build embedded it.
inline std::string page_file(std::string_view relative) {
    const std::string path = std::string(PELMARIN_PAGE_DIR) + "/" + std::string(relative);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The streams of a table built for one test, kept alive beside it.
class FixtureFiles {
  public:
    FixtureFiles& add(std::string key, std::string_view content) {
        return add_stream(std::move(key), brotli_compress(content));
    }
    FixtureFiles& add_stream(std::string key, std::vector<std::uint8_t> stream) {
        storage_.emplace_back(std::move(key), std::move(stream));
        return *this;
    }
    AssetTable table(std::vector<oriel::CspHashSource> every_page = {},
                     AssetTable::PageHashes per_page = {}) const {
        std::vector<AssetEntry> entries;
        for (const auto& [key, stream] : storage_) {
            entries.push_back({key, stream});
        }
        return AssetTable(entries, std::move(every_page), std::move(per_page));
    }

  private:
    // A deque, so that the keys and streams that entries point at never move.
    std::deque<std::pair<std::string, std::vector<std::uint8_t>>> storage_;
};

} // namespace pelmarin::testing
