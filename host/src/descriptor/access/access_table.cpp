#include "descriptor/access/access_table.h"

#include "descriptor/access/built_in_access.h"
#include "descriptor/access/glob.h"
#include "descriptor/access/origin.h"
#include "descriptor/access/remote_pattern.h"
#include "oriel/core/origin.h"

#include <algorithm>
#include <utility>

namespace pelmarin {
namespace {

constexpr std::string_view loopback_name = "localhost";

bool context_matches(const oriel::AccessContext& context, const oriel::CallOrigin& origin) {
    if (context.kind != origin.kind) {
        return false;
    }
    return origin.is_local() || remote_pattern_matches(context.remote_pattern, origin.origin);
}

bool any_label_matches(const std::vector<std::string>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(), [label](const std::string& pattern) {
        return glob_matches(pattern, label);
    });
}

bool entry_matches(const oriel::AccessEntry& entry, std::string_view window_label,
                   std::string_view webview_label, const oriel::CallOrigin& origin) {
    return context_matches(entry.context, origin) &&
           (any_label_matches(entry.webview_patterns, webview_label) ||
            any_label_matches(entry.window_patterns, window_label));
}

std::vector<std::string> to_strings(std::span<const std::string_view> texts) {
    return {texts.begin(), texts.end()};
}

oriel::AccessScope to_scope(const built_in_access::ScopeRow& row) {
    oriel::AccessScope scope;
    for (const auto text : row.allow) {
        scope.allow.push_back(nlohmann::json::parse(text));
    }
    for (const auto text : row.deny) {
        scope.deny.push_back(nlohmann::json::parse(text));
    }
    return scope;
}

AccessEntryMap to_entry_map(std::span<const built_in_access::CommandRow> rows) {
    AccessEntryMap map;
    for (const auto& row : rows) {
        auto& entries = map[std::string(row.command)];
        for (const auto& entry : row.entries) {
            oriel::AccessEntry& out = entries.emplace_back();
            out.context.kind = entry.context == built_in_access::ContextKind::local
                                   ? oriel::CallOrigin::Kind::local
                                   : oriel::CallOrigin::Kind::remote;
            out.context.remote_pattern = std::string(entry.remote_pattern);
            out.window_patterns = to_strings(entry.window_patterns);
            out.webview_patterns = to_strings(entry.webview_patterns);
            if (entry.has_scope_id) {
                out.scope_id = entry.scope_id;
            }
        }
    }
    return map;
}

} // namespace

AccessTable::AccessTable(AccessTableData data, OwnOriginForm form,
                         std::vector<std::string> custom_schemes)
    : data_(std::move(data)), form_(form), custom_schemes_(std::move(custom_schemes)) {}

bool AccessTable::is_registered_scheme(std::string_view name) const {
    return std::find(custom_schemes_.begin(), custom_schemes_.end(), name) != custom_schemes_.end();
}

oriel::CallOrigin AccessTable::classify_origin(std::string_view page_origin) const {
    const oriel::CallOrigin remote{oriel::CallOrigin::Kind::remote, std::string(page_origin)};
    // Read the way the backends compute a document's origin, so that every spelling of one
    // origin is classified alike, and a page whose address carries a user name or password is
    // never taken for the own origin.
    const auto origin = parse_origin(oriel::document_origin(page_origin));
    if (!origin || origin->host_kind != HostKind::name) {
        return remote;
    }

    // The own origin in the form that fits the page: HTTPS for an https page, plain HTTP
    // otherwise.
    std::string own_scheme;
    std::string own_host;
    if (form_ == OwnOriginForm::custom_scheme) {
        own_scheme = own_scheme_name;
        own_host = loopback_name;
    } else {
        own_scheme = origin->scheme == "https" ? "https" : "http";
        own_host = std::string(own_scheme_name) + "." + std::string(loopback_name);
    }
    if (origin->scheme != own_scheme) {
        return remote;
    }
    // Under the shell's own scheme every address is answered by the shell, whatever its port.
    // Under http and https another port is a different server: "*.localhost" reaches the
    // loopback interface, so "http://oriel.localhost:3000" would be whatever listens there,
    // such as the web application that the window was sent to.
    if (form_ == OwnOriginForm::localhost_subdomain && origin->port) {
        return remote;
    }

    // The host is the own origin's. This also covers the base address, which is the own
    // origin itself, written relative to the page's origin.
    if (origin->host == own_host) {
        return {oriel::CallOrigin::Kind::local, {}};
    }

    // The host is named after a URL scheme registered with the shell. Over http and https
    // the engine hands only "<scheme>.localhost" to the shell; any other host whose first
    // label is a scheme name ("oriel.example.com") is a site on the network.
    const auto dot = origin->host.find('.');
    const std::string_view first_label = std::string_view(origin->host).substr(0, dot);
    const bool under_shell = form_ == OwnOriginForm::custom_scheme ||
                             (dot != std::string::npos &&
                              std::string_view(origin->host).substr(dot + 1) == loopback_name);
    if (under_shell && is_registered_scheme(first_label)) {
        return {oriel::CallOrigin::Kind::local, {}};
    }
    return remote;
}

std::vector<oriel::AccessEntry> AccessTable::check_access(std::string_view command,
                                                          std::string_view window_label,
                                                          std::string_view webview_label,
                                                          const oriel::CallOrigin& origin) const {
    // A denying entry is matched like an allowing one, labels included, so that a denial
    // for one window does not reach the others.
    if (const auto denied = data_.denied.find(command); denied != data_.denied.end()) {
        for (const auto& entry : denied->second) {
            if (entry_matches(entry, window_label, webview_label, origin)) {
                return {};
            }
        }
    }
    const auto allowed = data_.allowed.find(command);
    if (allowed == data_.allowed.end()) {
        return {};
    }
    std::vector<oriel::AccessEntry> kept;
    for (const auto& entry : allowed->second) {
        if (entry_matches(entry, window_label, webview_label, origin)) {
            kept.push_back(entry);
        }
    }
    return kept;
}

bool AccessTable::own_commands_checked() const {
    return data_.own_commands_checked;
}

const oriel::AccessScope* AccessTable::module_scope(std::string_view module) const {
    const auto found = data_.module_scopes.find(module);
    return found == data_.module_scopes.end() ? nullptr : &found->second;
}

const oriel::AccessScope* AccessTable::command_scope(std::uint64_t scope_id) const {
    const auto found = data_.command_scopes.find(scope_id);
    return found == data_.command_scopes.end() ? nullptr : &found->second;
}

std::shared_ptr<const AccessTable> make_access_table() {
    const auto& rows = built_in_access::table;
    AccessTableData data;
    data.allowed = to_entry_map(rows.allowed);
    data.denied = to_entry_map(rows.denied);
    for (const auto& row : rows.command_scopes) {
        data.command_scopes.emplace(row.id, to_scope(row.scope));
    }
    for (const auto& row : rows.module_scopes) {
        data.module_scopes.emplace(std::string(row.module), to_scope(row.scope));
    }
    data.own_commands_checked = rows.own_commands_checked;
    return std::make_shared<const AccessTable>(std::move(data));
}

} // namespace pelmarin
