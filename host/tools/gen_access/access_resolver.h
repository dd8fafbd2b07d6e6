#pragma once

#include "descriptor/access/access_table_data.h"
#include "oriel/core/expected.h"

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// Reads the permission catalogue and the capability files and resolves the grants into the
// command access table. The file formats are described in host/capabilities/README.md.
namespace pelmarin::gen_access {

// One JSON file, with the name by which error messages refer to it.
struct Document {
    std::string name;
    nlohmann::json json;
};

struct Permission {
    std::string identifier;
    // Command parts of the module that the permission allows or denies.
    std::vector<std::string> allow;
    std::vector<std::string> deny;
    std::optional<oriel::AccessScope> scope;
};

struct PermissionSet {
    std::string identifier;
    // Qualified references ("module:identifier") to permissions and sets.
    std::vector<std::string> members;
};

struct ModuleCatalogue {
    std::string name;
    std::string source;
    std::vector<std::string> commands;
    std::vector<Permission> permissions;
    std::vector<PermissionSet> sets;
};

struct Catalogue {
    std::map<std::string, ModuleCatalogue, std::less<>> modules;
};

// Checks every document and every reference between them; sets may not include themselves.
oriel::Expected<Catalogue> load_catalogue(const std::vector<Document>& documents);

// Resolves the grants of the capability documents, in order, into a table.
oriel::Expected<AccessTableData> resolve_grants(const Catalogue& catalogue,
                                                const std::vector<Document>& capabilities);

} // namespace pelmarin::gen_access
