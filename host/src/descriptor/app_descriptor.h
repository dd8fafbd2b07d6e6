#pragma once

#include "oriel/core/app_descriptor.h"

namespace pelmarin {

// Assembles the application's built-in descriptor from the data generated at build time.
oriel::AppDescriptor build_app_descriptor();

} // namespace pelmarin
