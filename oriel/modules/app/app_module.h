#pragma once

#include "oriel/core/module.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace oriel::modules {

// How the running program was installed ("deb" from the Debian package, "nsis" from the
// Windows installer), or nothing when it was not installed by a package.
using BundleTypeLookup = std::function<std::optional<std::string>()>;

// The lookup for the platform the program was built for.
std::optional<std::string> installed_bundle_type();

// The page script that gives the global bridge object its read-only member `app`.
extern const std::string_view app_page_script;

// The module "app": the application's identity and the shell's version.
//   name, version, identifier  the application's, as the descriptor holds them
//   shell_version              the shell's own "major.minor.patch"
//   bundle_type                how the program was installed, or null
std::unique_ptr<Module> make_app_module(BundleTypeLookup bundle_type = installed_bundle_type);

} // namespace oriel::modules
