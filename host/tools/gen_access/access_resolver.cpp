#include "gen_access/access_resolver.h"

#include "descriptor/access/remote_pattern.h"

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string_view>
#include <utility>
#include <variant>

namespace pelmarin::gen_access {
namespace {

using nlohmann::json;

// Thrown inside this file only; the public functions turn it into an error value.
struct ResolveError {
    std::string message;
};

[[noreturn]] void raise(const std::string& where, const std::string& what) {
    throw ResolveError{where + ": " + what};
}

std::string in_quotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Module names, command parts and identifiers end up in full command names and in
// references, where ":" and "|" separate them.
void check_name(const std::string& where, std::string_view kind, const std::string& name) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), is_name_char)) {
        raise(where, std::string(kind) + " " + in_quotes(name) +
                         " must be lower-case letters, digits, \"-\" and \"_\"");
    }
}

void check_keys(const std::string& where, const json& object,
                std::initializer_list<std::string_view> known) {
    if (!object.is_object()) {
        raise(where, "must be a JSON object");
    }
    for (const auto& [key, value] : object.items()) {
        if (std::find(known.begin(), known.end(), key) == known.end()) {
            raise(where, "unknown member " + in_quotes(key));
        }
    }
}

std::string string_member(const std::string& where, const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        raise(where, std::string("needs a string member ") + in_quotes(key));
    }
    return found->get<std::string>();
}

std::vector<std::string> string_list(const std::string& where, const json& object,
                                     const char* key) {
    std::vector<std::string> result;
    const auto found = object.find(key);
    if (found == object.end()) {
        return result;
    }
    if (!found->is_array()) {
        raise(where, in_quotes(key) + " must be a list of strings");
    }
    for (const auto& item : *found) {
        if (!item.is_string()) {
            raise(where, in_quotes(key) + " must be a list of strings");
        }
        result.push_back(item.get<std::string>());
    }
    return result;
}

std::vector<json> value_list(const std::string& where, const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return {};
    }
    if (!found->is_array()) {
        raise(where, in_quotes(key) + " must be a list");
    }
    return {found->begin(), found->end()};
}

bool bool_member(const std::string& where, const json& object, const char* key, bool fallback) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return fallback;
    }
    if (!found->is_boolean()) {
        raise(where, in_quotes(key) + " must be true or false");
    }
    return found->get<bool>();
}

const json& array_member(const std::string& where, const json& object, const char* key) {
    static const json empty = json::array();
    const auto found = object.find(key);
    if (found == object.end()) {
        return empty;
    }
    if (!found->is_array()) {
        raise(where, in_quotes(key) + " must be a list");
    }
    return *found;
}

oriel::AccessScope read_scope(const std::string& where, const json& object) {
    check_keys(where, object, {"allow", "deny"});
    return {value_list(where, object, "allow"), value_list(where, object, "deny")};
}

Permission read_permission(const std::string& where, const ModuleCatalogue& module,
                           const json& object) {
    check_keys(where, object, {"identifier", "commands", "scope"});
    Permission permission;
    permission.identifier = string_member(where, object, "identifier");
    const std::string here = where + ": permission " + in_quotes(permission.identifier);
    check_name(here, "identifier", permission.identifier);
    if (const auto commands = object.find("commands"); commands != object.end()) {
        check_keys(here + ": \"commands\"", *commands, {"allow", "deny"});
        permission.allow = string_list(here, *commands, "allow");
        permission.deny = string_list(here, *commands, "deny");
    }
    if (const auto scope = object.find("scope"); scope != object.end()) {
        permission.scope = read_scope(here + ": \"scope\"", *scope);
    }
    for (const auto* list : {&permission.allow, &permission.deny}) {
        for (const auto& command : *list) {
            if (std::find(module.commands.begin(), module.commands.end(), command) ==
                module.commands.end()) {
                raise(here, "names the command " + in_quotes(command) + ", which module " +
                                in_quotes(module.name) + " does not have");
            }
        }
    }
    if (permission.allow.empty() && permission.deny.empty() && !permission.scope) {
        raise(here, "allows, denies and scopes nothing");
    }
    return permission;
}

ModuleCatalogue read_module(const Document& document) {
    const std::string& where = document.name;
    check_keys(where, document.json, {"module", "commands", "permissions", "sets"});
    ModuleCatalogue module;
    module.source = document.name;
    module.name = string_member(where, document.json, "module");
    check_name(where, "module name", module.name);
    module.commands = string_list(where, document.json, "commands");
    std::set<std::string, std::less<>> seen;
    for (const auto& command : module.commands) {
        check_name(where, "command", command);
        if (!seen.insert(command).second) {
            raise(where, "lists the command " + in_quotes(command) + " twice");
        }
    }
    seen.clear();
    for (const auto& object : array_member(where, document.json, "permissions")) {
        auto permission = read_permission(where, module, object);
        if (!seen.insert(permission.identifier).second) {
            raise(where, "defines " + in_quotes(permission.identifier) + " twice");
        }
        module.permissions.push_back(std::move(permission));
    }
    for (const auto& object : array_member(where, document.json, "sets")) {
        check_keys(where, object, {"identifier", "permissions"});
        PermissionSet set;
        set.identifier = string_member(where, object, "identifier");
        const std::string here = where + ": set " + in_quotes(set.identifier);
        check_name(here, "identifier", set.identifier);
        if (!seen.insert(set.identifier).second) {
            raise(where, "defines " + in_quotes(set.identifier) + " twice");
        }
        // A member without a module names one of this module's own permissions or sets.
        for (auto member : string_list(here, object, "permissions")) {
            set.members.push_back(member.find(':') == std::string::npos ? module.name + ":" + member
                                                                        : std::move(member));
        }
        module.sets.push_back(std::move(set));
    }
    return module;
}

using Item = std::variant<const Permission*, const PermissionSet*>;

struct Leaf {
    const ModuleCatalogue* module;
    const Permission* permission;
};

class Resolver {
  public:
    explicit Resolver(const Catalogue& catalogue) : catalogue_(catalogue) {}

    // The permission or set that a qualified reference names.
    std::optional<std::pair<const ModuleCatalogue*, Item>> find(std::string_view reference) const {
        const auto colon = reference.find(':');
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        const auto module = catalogue_.modules.find(reference.substr(0, colon));
        if (module == catalogue_.modules.end()) {
            return std::nullopt;
        }
        const auto identifier = reference.substr(colon + 1);
        for (const auto& permission : module->second.permissions) {
            if (permission.identifier == identifier) {
                return std::pair{&module->second, Item{&permission}};
            }
        }
        for (const auto& set : module->second.sets) {
            if (set.identifier == identifier) {
                return std::pair{&module->second, Item{&set}};
            }
        }
        return std::nullopt;
    }

    // The permissions that a reference stands for, sets expanded depth-first in order, each
    // permission once.
    std::vector<Leaf> expand(const std::string& where, const std::string& reference) const {
        std::vector<Leaf> leaves;
        std::vector<std::string> path;
        expand_into(where, reference, path, leaves);
        return leaves;
    }

  private:
    void expand_into(const std::string& where, const std::string& reference,
                     std::vector<std::string>& path, std::vector<Leaf>& leaves) const {
        const auto found = find(reference);
        if (!found) {
            raise(where, "unknown permission " + in_quotes(reference) +
                             (reference.find(':') == std::string::npos
                                  ? " (references have the form \"module:identifier\")"
                                  : ""));
        }
        const auto [module, item] = *found;
        if (const auto* permission = std::get_if<const Permission*>(&item)) {
            const bool known = std::any_of(leaves.begin(), leaves.end(), [&](const Leaf& leaf) {
                return leaf.permission == *permission;
            });
            if (!known) {
                leaves.push_back({module, *permission});
            }
            return;
        }
        if (std::find(path.begin(), path.end(), reference) != path.end()) {
            std::string cycle;
            for (const auto& step : path) {
                cycle += step + " -> ";
            }
            raise(where, "permission set " + in_quotes(reference) + " includes itself: " + cycle +
                             reference);
        }
        path.push_back(reference);
        for (const auto& member : std::get<const PermissionSet*>(item)->members) {
            expand_into(module->source + ": set " + in_quotes(reference), member, path, leaves);
        }
        path.pop_back();
    }

    const Catalogue& catalogue_;
};

bool same_entry(const oriel::AccessEntry& a, const oriel::AccessEntry& b) {
    return a.context.kind == b.context.kind &&
           a.context.remote_pattern == b.context.remote_pattern &&
           a.window_patterns == b.window_patterns && a.webview_patterns == b.webview_patterns &&
           a.scope_id == b.scope_id;
}

void add_entry(AccessEntryMap& map, const std::string& command, const oriel::AccessEntry& entry) {
    auto& entries = map[command];
    if (std::none_of(entries.begin(), entries.end(),
                     [&](const oriel::AccessEntry& known) { return same_entry(known, entry); })) {
        entries.push_back(entry);
    }
}

void append_unique(std::vector<json>& list, const std::vector<json>& values) {
    for (const auto& value : values) {
        if (std::find(list.begin(), list.end(), value) == list.end()) {
            list.push_back(value);
        }
    }
}

// The id of a command scope with this content, shared by every entry that carries it.
std::uint64_t intern_scope(AccessTableData& table, oriel::AccessScope scope) {
    for (const auto& [id, known] : table.command_scopes) {
        if (known.allow == scope.allow && known.deny == scope.deny) {
            return id;
        }
    }
    const std::uint64_t id = table.command_scopes.size() + 1;
    table.command_scopes.emplace(id, std::move(scope));
    return id;
}

std::string full_name(const ModuleCatalogue& module, const std::string& command) {
    return "plugin:" + module.name + "|" + command;
}

void resolve_grant(const Resolver& resolver, const Document& document, AccessTableData& table) {
    const std::string& where = document.name;
    const json& grant = document.json;
    check_keys(where, grant,
               {"identifier", "description", "windows", "webviews", "local", "remote",
                "permissions", "platforms"});
    // Identifier, description and platforms are for the people who read the file; the table
    // makes no distinction by platform.
    string_member(where, grant, "identifier");
    if (grant.contains("description") && !grant["description"].is_string()) {
        raise(where, "\"description\" must be a string");
    }
    string_list(where, grant, "platforms");

    oriel::AccessEntry base;
    base.window_patterns = string_list(where, grant, "windows");
    base.webview_patterns = string_list(where, grant, "webviews");
    for (const auto* patterns : {&base.window_patterns, &base.webview_patterns}) {
        if (std::any_of(patterns->begin(), patterns->end(),
                        [](const std::string& pattern) { return pattern.empty(); })) {
            raise(where, "a window or web-view label pattern is empty");
        }
    }
    std::vector<oriel::AccessContext> contexts;
    if (bool_member(where, grant, "local", true)) {
        contexts.push_back({oriel::CallOrigin::Kind::local, {}});
    }
    for (const auto& pattern : string_list(where, grant, "remote")) {
        if (const auto parsed = parse_remote_pattern(pattern); !parsed) {
            raise(where, parsed.error().message);
        }
        contexts.push_back({oriel::CallOrigin::Kind::remote, pattern});
    }
    if (!grant.contains("permissions")) {
        raise(where, "needs a list \"permissions\"");
    }

    for (const auto& reference : array_member(where, grant, "permissions")) {
        std::string identifier;
        std::optional<oriel::AccessScope> extra_scope;
        if (reference.is_string()) {
            identifier = reference.get<std::string>();
        } else {
            check_keys(where + ": permission reference", reference,
                       {"identifier", "allow", "deny"});
            identifier = string_member(where + ": permission reference", reference, "identifier");
            extra_scope = oriel::AccessScope{value_list(where, reference, "allow"),
                                             value_list(where, reference, "deny")};
        }
        const auto leaves = resolver.expand(where, identifier);
        const bool allows_commands =
            std::any_of(leaves.begin(), leaves.end(),
                        [](const Leaf& leaf) { return !leaf.permission->allow.empty(); });
        if (extra_scope && !allows_commands) {
            raise(where, "the scope given with " + in_quotes(identifier) +
                             " has no command to apply to, since that permission allows none");
        }

        for (const auto& [module, permission] : leaves) {
            if (!permission->allow.empty()) {
                oriel::AccessEntry entry = base;
                if (permission->scope || extra_scope) {
                    oriel::AccessScope scope = permission->scope.value_or(oriel::AccessScope{});
                    if (extra_scope) {
                        scope.allow.insert(scope.allow.end(), extra_scope->allow.begin(),
                                           extra_scope->allow.end());
                        scope.deny.insert(scope.deny.end(), extra_scope->deny.begin(),
                                          extra_scope->deny.end());
                    }
                    entry.scope_id = intern_scope(table, std::move(scope));
                }
                for (const auto& command : permission->allow) {
                    for (const auto& context : contexts) {
                        entry.context = context;
                        add_entry(table.allowed, full_name(*module, command), entry);
                    }
                }
            } else if (permission->scope) {
                // A permission that allows no command widens what the module's commands may
                // reach wherever they are allowed.
                auto& scope = table.module_scopes[module->name];
                append_unique(scope.allow, permission->scope->allow);
                append_unique(scope.deny, permission->scope->deny);
            }
            for (const auto& command : permission->deny) {
                oriel::AccessEntry entry = base;
                for (const auto& context : contexts) {
                    entry.context = context;
                    add_entry(table.denied, full_name(*module, command), entry);
                }
            }
        }
    }
}

} // namespace

oriel::Expected<Catalogue> load_catalogue(const std::vector<Document>& documents) {
    try {
        Catalogue catalogue;
        for (const auto& document : documents) {
            auto module = read_module(document);
            const auto name = module.name;
            if (const auto known = catalogue.modules.find(name); known != catalogue.modules.end()) {
                raise(document.name, "module " + in_quotes(name) + " is already defined in " +
                                         known->second.source);
            }
            catalogue.modules.emplace(name, std::move(module));
        }
        // Every set member must exist, and no set may include itself.
        const Resolver resolver(catalogue);
        for (const auto& [name, module] : catalogue.modules) {
            for (const auto& set : module.sets) {
                resolver.expand(module.source, name + ":" + set.identifier);
            }
        }
        return catalogue;
    } catch (const ResolveError& error) {
        return oriel::fail(error.message);
    }
}

oriel::Expected<AccessTableData> resolve_grants(const Catalogue& catalogue,
                                                const std::vector<Document>& capabilities) {
    try {
        AccessTableData table;
        const Resolver resolver(catalogue);
        for (const auto& document : capabilities) {
            resolve_grant(resolver, document, table);
        }
        return table;
    } catch (const ResolveError& error) {
        return oriel::fail(error.message);
    }
}

} // namespace pelmarin::gen_access
