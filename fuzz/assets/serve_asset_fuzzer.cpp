// Serves arbitrary request addresses from the embedded table and checks the properties that
// every response must have, whatever the address.
#include "descriptor/assets/asset_serving.h"
#include "descriptor/assets/asset_table.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool is_valid_utf8(std::string_view text) {
    return pelmarin::lossy_utf8(text) == text;
}

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto table = pelmarin::make_asset_table();
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view origin = "oriel://localhost";

    const auto response = table->serve(url, origin);
    // The loading page is always there to fall back to.
    check(response.status == 200);
    check(response.headers.size() == 2);
    check(response.headers[0].first == "Access-Control-Allow-Origin" &&
          response.headers[0].second == origin);
    check(response.headers[1].first == "Content-Type" && !response.headers[1].second.empty());
    check(!response.body.empty());

    // The path that keys and error texts are made from is always UTF-8.
    const std::string path = pelmarin::normalize_request_path(pelmarin::requested_path(url));
    check(is_valid_utf8(path));
    const std::string key = pelmarin::asset_key(path);
    check(!key.empty() && key.front() == '/');
    check(is_valid_utf8(pelmarin::lossy_utf8(url)));
    return 0;
}
