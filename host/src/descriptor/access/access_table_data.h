#pragma once

#include "oriel/core/access.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pelmarin {

// Full command name ("plugin:" + module + "|" + command) to the ways it may be called.
using AccessEntryMap = std::map<std::string, std::vector<oriel::AccessEntry>, std::less<>>;

// The resolved command access table as plain data: what the grant generator produces and
// what an AccessTable answers from.
struct AccessTableData {
    AccessEntryMap allowed;
    AccessEntryMap denied;
    std::map<std::uint64_t, oriel::AccessScope> command_scopes;
    std::map<std::string, oriel::AccessScope, std::less<>> module_scopes;
    bool own_commands_checked = false;
};

} // namespace pelmarin
