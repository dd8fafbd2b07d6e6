#pragma once

#include "oriel/core/module.h"
#include "oriel/core/window_control.h"

#include <memory>
#include <optional>
#include <vector>

namespace oriel::modules {

// The page script that gives the global bridge object its read-only member `window`.
extern const std::string_view window_page_script;

// The module "window": the facts of the calling window, or of the window that the `label`
// argument names, from its backend's WindowControl, and internal_toggle_maximize.
std::unique_ptr<Module> make_window_module();

// The monitor whose area holds the point, or nothing when none does.
std::optional<Monitor> monitor_at(const std::vector<Monitor>& monitors, double x, double y);

Json to_json(const PhysicalSize& size);
Json to_json(const PhysicalPosition& position);
Json to_json(const Monitor& monitor);

} // namespace oriel::modules
