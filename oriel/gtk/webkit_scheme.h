#pragma once

#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;

namespace oriel::gtk {

inline constexpr std::string_view app_scheme = "oriel";

// Registers the application's own scheme on `context`: secure and CORS-enabled, so that
// module scripts and fetch work, and every request answered from the requesting window's
// page files.
void register_app_scheme(WebKitWebContext* context);

} // namespace oriel::gtk
