#include "oriel/modules/app/app_module.h"

namespace oriel::modules {

// No installer of this platform tells the program how it was installed yet, so the program
// reports that it was not installed from a package.
std::optional<std::string> installed_bundle_type() {
    return std::nullopt;
}

} // namespace oriel::modules
