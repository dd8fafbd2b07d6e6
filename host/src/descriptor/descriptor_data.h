#pragma once

#include "oriel/core/app_descriptor.h"

namespace pelmarin::generated {

// The parts of the descriptor written at build time from the built-in configuration.
oriel::AppDescriptor descriptor_base();

} // namespace pelmarin::generated
