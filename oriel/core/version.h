#pragma once

#include <string_view>

namespace oriel {

// The shell's own version, which pages can ask for beside the application's.
inline constexpr std::string_view shell_version = "0.1.0";

} // namespace oriel
