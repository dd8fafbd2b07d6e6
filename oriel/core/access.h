#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oriel {

// Whether a call comes from a page of the application's own origin or from anywhere else.
struct CallOrigin {
    enum class Kind { local, remote };
    Kind kind = Kind::remote;
    // The calling page's origin; kept for remote origins, which remote contexts match against.
    std::string origin;

    bool is_local() const { return kind == Kind::local; }
};

// Which pages an access entry serves: local pages, or remote pages whose origin matches
// `remote_pattern`.
struct AccessContext {
    CallOrigin::Kind kind = CallOrigin::Kind::local;
    std::string remote_pattern;
};

// One way in which a command may be called.
struct AccessEntry {
    AccessContext context;
    std::vector<std::string> window_patterns;
    std::vector<std::string> webview_patterns;
    std::optional<std::uint64_t> scope_id;
};

// An allow list and a deny list of JSON values whose meaning belongs to the module.
struct AccessScope {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;
};

// The shell's view of the command access table. The application supplies the table; the
// shell asks it about every call.
class AccessControl {
  public:
    virtual ~AccessControl() = default;

    virtual CallOrigin classify_origin(std::string_view page_origin) const = 0;
    // The matching entries, or an empty list when the call is not allowed.
    virtual std::vector<AccessEntry> check_access(std::string_view command,
                                                  std::string_view window_label,
                                                  std::string_view webview_label,
                                                  const CallOrigin& origin) const = 0;
    virtual bool own_commands_checked() const = 0;
    virtual const AccessScope* module_scope(std::string_view module) const = 0;
    virtual const AccessScope* command_scope(std::uint64_t scope_id) const = 0;
};

} // namespace oriel
