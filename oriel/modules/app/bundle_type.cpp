#include "oriel/core/install_layout.h"
#include "oriel/modules/app/app_module.h"

namespace oriel::modules {

// The package that installed the program leaves a marker in its private folder; a build or a
// plain install has none, and then the answer is null.
std::optional<std::string> installed_bundle_type() {
    return platform::bundle_type();
}

} // namespace oriel::modules
