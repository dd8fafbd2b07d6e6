#include "startup/startup_address.h"

#include "oriel/core/utf8.h"

namespace pelmarin {

StartupSettings resolve_startup_address(const Environment& environment) {
    if (auto address = environment.get("STARTUP_URL");
        address && oriel::utf8::is_well_formed(*address)) {
        return StartupSettings{std::move(*address)};
    }
    return StartupSettings{std::string(default_startup_address)};
}

StartupSettings resolve_startup_address() {
    return resolve_startup_address(process_environment());
}

} // namespace pelmarin
