#pragma once

#include "oriel/core/image_codec.h"
#include "oriel/core/module.h"
#include "oriel/core/tray_platform.h"

#include <memory>
#include <vector>

namespace oriel::modules {

// The shell's built-in modules on the platform the program was built for, each with its
// page API under the global bridge object.
// `codec` decodes images for the image module; without one, decoding fails.
// `tray` shows tray icons; without one, making a tray icon fails.
std::vector<std::unique_ptr<Module>> make_builtin_modules(std::shared_ptr<ImageCodec> codec,
                                                          std::shared_ptr<TrayPlatform> tray);

} // namespace oriel::modules
