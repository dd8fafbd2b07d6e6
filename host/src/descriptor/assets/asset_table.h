#pragma once

#include "oriel/core/app_descriptor.h"
#include "oriel/core/assets.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelmarin {

// One embedded page file: its key ("/" + its path in the page directory) and its bytes as one
// complete Brotli stream. The stream is constant data that outlives every table over it.
struct AssetEntry {
    std::string_view key;
    std::span<const std::uint8_t> stream;
};

// The application's embedded page files and the script hashes that a content security
// policy for its pages may allow. Immutable, so that any thread may look up and serve at once.
class AssetTable final : public oriel::AssetResolver {
  public:
    using PageHashes = std::map<std::string, std::vector<oriel::CspHashSource>, std::less<>>;

    // Keeps a view of `files` (the streams themselves are neither copied nor freed). If a key
    // occurs twice, its first entry is the one looked up.
    AssetTable(std::span<const AssetEntry> files, std::vector<oriel::CspHashSource> every_page,
               PageHashes per_page);

    // The file's bytes, decompressed afresh on every call; nothing when the key is absent or
    // its stream does not decompress.
    std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const;

    // The hash sources for every page, followed by those for the page `html_key` alone.
    std::vector<oriel::CspHashSource> script_hashes(std::string_view html_key) const;

    // The entries in key order.
    std::span<const AssetEntry> entries() const { return files_; }

    // Called once while the shell sets up; the table needs no preparation.
    void setup() const override {}

    oriel::AssetResponse serve(std::string_view url,
                               std::string_view first_page_origin) const override;

  private:
    std::vector<AssetEntry> files_;
    std::vector<oriel::CspHashSource> every_page_;
    PageHashes per_page_;
};

// The table of the page files built into the program.
std::shared_ptr<const AssetTable> make_asset_table();

// The key of a path, read as a Windows path: "/" and "\" both separate, runs of separators
// count as one, "." components are dropped, ".." components are kept, and a drive or share
// prefix stays in front as written.
std::string asset_key(std::string_view path);

} // namespace pelmarin
