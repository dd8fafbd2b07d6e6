#pragma once

#include "oriel/core/access.h"

#include <cstdint>
#include <string_view>
#include <vector>

// The Opener's grant as the fuzz targets use it: the four address schemes, any program for the
// files below the home folder's "allowed", and nothing below its "secret".
class FuzzAccess final : public oriel::AccessControl {
  public:
    FuzzAccess() {
        for (const char* pattern : {"mailto:*", "tel:*", "http://*", "https://*"})
            scope.allow.push_back({{"url", pattern}});
        scope.allow.push_back({{"path", "$HOME/allowed/**"}, {"with", true}});
        scope.deny.push_back({{"path", "$HOME/allowed/secret/**"}});
    }
    oriel::CallOrigin classify_origin(std::string_view) const override { return {}; }
    std::vector<oriel::AccessEntry> check_access(std::string_view, std::string_view,
                                                 std::string_view,
                                                 const oriel::CallOrigin&) const override {
        return {};
    }
    bool own_commands_checked() const override { return false; }
    const oriel::AccessScope* module_scope(std::string_view) const override { return &scope; }
    const oriel::AccessScope* command_scope(std::uint64_t) const override { return nullptr; }
    oriel::AccessScope scope;
};
