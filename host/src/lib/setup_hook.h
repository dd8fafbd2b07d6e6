#pragma once

#include "oriel/core/module.h"
#include "startup/startup_settings.h"

#include <string>
#include <string_view>

namespace pelmarin {

// The navigation script that sends a page to `address`: one statement assigning the address,
// written as a single-quoted script literal, to the page's location.
std::string navigation_script(std::string_view address);

// The setup hook: finds the `main` window and has its web view navigate to the startup
// address. Every failure is a fatal error.
oriel::SetupHook make_setup_hook(StartupSettings settings);

} // namespace pelmarin
