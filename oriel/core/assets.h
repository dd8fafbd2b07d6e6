#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace oriel {

// The answer to one request to the application's own origin.
struct AssetResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
};

// Serves the application's embedded page files. The shell calls it for every request that a
// web view makes to the application's own origin, on any thread.
class AssetResolver {
  public:
    virtual ~AssetResolver() = default;
    // Called once while the application is set up, before the setup hook.
    virtual void setup() const {}
    // `url` is the full request address; `first_page_origin` the origin of the requesting
    // window's first page, which every response names in Access-Control-Allow-Origin.
    virtual AssetResponse serve(std::string_view url, std::string_view first_page_origin) const = 0;
};

} // namespace oriel
