#pragma once

#include <string>

namespace pelmarin {

struct StartupSettings {
    // Where the main window goes: used as it is, neither parsed nor checked, and possibly empty.
    std::string startup_address;
};

} // namespace pelmarin
