#pragma once

#include <string>
#include <string_view>

// The steps of serving a request that are worth checking on their own.
namespace pelmarin {

// What follows the application's own origin in `url`, cut at the first "?" or "#"; empty when
// the address is not under that origin. The origin is "oriel://localhost" as WebKitGTK hands
// it over, or "http://oriel.localhost" / "https://oriel.localhost" as WebView2 does.
std::string_view requested_path(std::string_view url);

// The request path made ready for the lookup: one trailing "/" removed, percent escapes
// decoded, the bytes read as UTF-8, then "index.html" for nothing or one leading "/" removed.
std::string normalize_request_path(std::string_view path);

// `bytes` read as UTF-8 with U+FFFD in place of each invalid sequence (each maximal part of a
// sequence that could have begun a valid character counts as one).
std::string lossy_utf8(std::string_view bytes);

} // namespace pelmarin
