#pragma once

#include "oriel/core/module.h"

#include <memory>

namespace oriel::modules {

// The page script that gives the global bridge object its read-only member `webview`.
extern const std::string_view webview_page_script;

// The module "webview": the web views of the open windows, the place and size of the
// calling web view (or of the one that the `label` argument names) within its window, and
// internal_toggle_devtools, which shows or hides the inspector where the window's settings
// allow it.
std::unique_ptr<Module> make_webview_module();

} // namespace oriel::modules
