#pragma once

#include <optional>

namespace oriel {

// Whether the program was built for debugging, which decides the settings that only its
// developers want by default, such as the web inspector. It is defined in build_kind.cpp, in a
// library of its own compiled with the program's build type; a program may link a definition
// of its own instead, as the end-to-end tests' developer build does.
bool debug_build() noexcept;

// A window's `devtools` setting as it applies: the setting when the window has one, otherwise
// on in debug builds and off in release builds.
constexpr bool devtools_enabled(std::optional<bool> setting, bool debug) {
    return setting.value_or(debug);
}

} // namespace oriel
