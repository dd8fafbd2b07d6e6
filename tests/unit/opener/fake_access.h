#pragma once

#include "oriel/core/access.h"

#include <atomic>
#include <map>
#include <string>

namespace pelmarin::opener::testing_support {

// An access table that only hands out scopes: a module-wide scope of "opener" and command
// scopes by id. It counts how often the opener asks for them.
class FakeAccess final : public oriel::AccessControl {
  public:
    oriel::AccessScope opener_scope;
    std::map<std::uint64_t, oriel::AccessScope> command_scopes;
    bool has_opener_scope = true;

    oriel::CallOrigin classify_origin(std::string_view) const override { return {}; }
    std::vector<oriel::AccessEntry> check_access(std::string_view, std::string_view,
                                                 std::string_view,
                                                 const oriel::CallOrigin&) const override {
        return {};
    }
    bool own_commands_checked() const override { return false; }
    const oriel::AccessScope* module_scope(std::string_view module) const override {
        return module == "opener" && has_opener_scope ? &opener_scope : nullptr;
    }
    const oriel::AccessScope* command_scope(std::uint64_t id) const override {
        const auto found = command_scopes.find(id);
        return found == command_scopes.end() ? nullptr : &found->second;
    }
};

// The application's own module-wide scope of the opener.
inline oriel::AccessScope application_opener_scope() {
    oriel::AccessScope scope;
    for (const char* pattern : {"mailto:*", "tel:*", "http://*", "https://*"})
        scope.allow.push_back({{"url", pattern}});
    return scope;
}

inline oriel::AccessEntry local_entry(std::optional<std::uint64_t> scope_id = std::nullopt) {
    oriel::AccessEntry entry;
    entry.window_patterns = {"main"};
    entry.scope_id = scope_id;
    return entry;
}

} // namespace pelmarin::opener::testing_support
