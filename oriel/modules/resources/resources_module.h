#pragma once

#include "oriel/core/module.h"
#include "oriel/modules/resources/resource_table.h"

#include <memory>

namespace oriel::modules {

// The module "resources": close {rid} frees a resource of the calling window. It also
// drops a window's resources when the window goes.
std::unique_ptr<Module> make_resources_module(std::shared_ptr<ResourceTable> table);

} // namespace oriel::modules
