#pragma once

#include "oriel/core/module.h"
#include "oriel/core/paths.h"

#include <memory>

namespace oriel::modules {

// The page script that gives the global bridge object its read-only member `path`.
extern const std::string_view path_page_script;

// The module "path": basename, dirname, extname, is_absolute, join, normalize, resolve and
// resolve_directory, in the notation of `system` and against its working directory and
// folders.
std::unique_ptr<Module> make_path_module(SystemPaths system = platform_system_paths());

} // namespace oriel::modules
