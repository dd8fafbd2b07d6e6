#pragma once

#include "startup/environment.h"
#include "startup/startup_settings.h"

#include <string_view>

namespace pelmarin {

inline constexpr std::string_view default_startup_address = "http://localhost:3000";

// STARTUP_URL when it is set to UTF-8 text (an empty text included), otherwise the default.
StartupSettings resolve_startup_address(const Environment& environment);
StartupSettings resolve_startup_address();

} // namespace pelmarin
