#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The command access table of the built-in grants, as constant data. The grant generator
// writes its definition at build time; make_access_table() turns it into an AccessTable.
namespace pelmarin::built_in_access {

enum class ContextKind : unsigned char { local, remote };

struct EntryRow {
    ContextKind context;
    std::string_view remote_pattern;
    std::span<const std::string_view> window_patterns;
    std::span<const std::string_view> webview_patterns;
    bool has_scope_id;
    std::uint64_t scope_id;
};

struct CommandRow {
    std::string_view command;
    std::span<const EntryRow> entries;
};

// Scope values are kept as JSON texts.
struct ScopeRow {
    std::span<const std::string_view> allow;
    std::span<const std::string_view> deny;
};

struct CommandScopeRow {
    std::uint64_t id;
    ScopeRow scope;
};

struct ModuleScopeRow {
    std::string_view module;
    ScopeRow scope;
};

struct Table {
    std::span<const CommandRow> allowed;
    std::span<const CommandRow> denied;
    std::span<const CommandScopeRow> command_scopes;
    std::span<const ModuleScopeRow> module_scopes;
    bool own_commands_checked;
};

extern const Table table;

} // namespace pelmarin::built_in_access
