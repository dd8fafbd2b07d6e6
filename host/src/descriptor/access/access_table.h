#pragma once

#include "descriptor/access/access_table_data.h"
#include "oriel/core/access.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pelmarin {

// How the shell serves the application's own origin on a platform.
enum class OwnOriginForm {
    // "oriel://localhost": the shell's own URL scheme, as on Linux. Nothing but the shell can
    // answer an address with that scheme.
    custom_scheme,
    // "http://oriel.localhost" and "https://oriel.localhost", as on Windows, where the engine
    // hands requests for that host to the shell.
    localhost_subdomain,
};

#if defined(_WIN32)
inline constexpr OwnOriginForm platform_own_origin_form = OwnOriginForm::localhost_subdomain;
#else
inline constexpr OwnOriginForm platform_own_origin_form = OwnOriginForm::custom_scheme;
#endif

// The shell's URL scheme for the page files, which names the own origin in both forms.
inline constexpr std::string_view own_scheme_name = "oriel";

// The read-only command access table: which module command may be called from which window
// and kind of page. Window and web-view label patterns are literal labels in which "*"
// matches any run of characters; they are compared case-sensitively.
class AccessTable final : public oriel::AccessControl {
  public:
    // `custom_schemes` are the URL schemes registered with the shell; a page at
    // "<scheme>.localhost" (or, in the custom-scheme form, any host whose first label is
    // one of them) counts as local.
    explicit AccessTable(AccessTableData data, OwnOriginForm form = platform_own_origin_form,
                         std::vector<std::string> custom_schemes = {std::string(own_scheme_name)});

    oriel::CallOrigin classify_origin(std::string_view page_origin) const override;
    std::vector<oriel::AccessEntry> check_access(std::string_view command,
                                                 std::string_view window_label,
                                                 std::string_view webview_label,
                                                 const oriel::CallOrigin& origin) const override;
    bool own_commands_checked() const override;
    const oriel::AccessScope* module_scope(std::string_view module) const override;
    const oriel::AccessScope* command_scope(std::uint64_t scope_id) const override;

    const AccessTableData& data() const { return data_; }

  private:
    bool is_registered_scheme(std::string_view name) const;

    AccessTableData data_;
    OwnOriginForm form_;
    std::vector<std::string> custom_schemes_;
};

// The table of the application's built-in grants, resolved at build time.
std::shared_ptr<const AccessTable> make_access_table();

} // namespace pelmarin
