#pragma once

#include "oriel/core/window_spec.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace oriel {

// The variable that lets a WebDriver session control the program: it counts when it is
// exactly "1".
inline constexpr std::string_view automation_variable = "ORIEL_AUTOMATION";

// The variables through which the engine opens its inspector to other programs on the
// machine, over loopback: whoever connects can send the window anywhere and run script there,
// the application's own pages included.
inline constexpr std::array<std::string_view, 2> inspector_variables = {
    "WEBKIT_INSPECTOR_HTTP_SERVER", "WEBKIT_INSPECTOR_SERVER"};

constexpr bool automation_asked(std::optional<std::string_view> value) {
    return value && *value == "1";
}

// Whether any window of the application has its developer tools on.
inline bool devtools_in_any_window(const std::vector<WindowSpec>& windows, bool debug) {
    for (const WindowSpec& window : windows)
        if (window.devtools.value_or(debug))
            return true;
    return false;
}

// Whether the inspector variables may reach the engine: only where a developer could open the
// inspector anyway, or where a WebDriver session was asked for (the driver starts the program
// with both, and drives it through the inspector's connection). Anywhere else they are
// removed before the engine starts, so that a release build is never debugged by whoever
// managed to set a variable.
constexpr bool keeps_inspector_variables(bool devtools, bool automation) {
    return devtools || automation;
}

} // namespace oriel
