#pragma once

#include "oriel/core/module.h"

#include <memory>
#include <vector>

namespace oriel::modules {

// The shell's built-in modules on the platform the program was built for, each with its
// page API under the global bridge object.
std::vector<std::unique_ptr<Module>> make_builtin_modules();

} // namespace oriel::modules
