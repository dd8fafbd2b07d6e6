#include "commands/opener/scope.h"

namespace pelmarin::opener {
namespace {

std::optional<ProgramCondition> read_condition(const nlohmann::json& entry) {
    const auto with = entry.find("with");
    if (with == entry.end() || with->is_null())
        return ProgramCondition::default_handler_only();
    if (with->is_boolean())
        return with->get<bool>() ? ProgramCondition::any() : ProgramCondition::none();
    if (with->is_string())
        return ProgramCondition::program(with->get<std::string>());
    return std::nullopt;
}

} // namespace

bool ProgramCondition::accepts(const std::optional<std::string>& with) const {
    switch (kind_) {
    case Kind::default_handler_only:
        return !with.has_value();
    case Kind::any:
        return true;
    case Kind::none:
        return false;
    case Kind::program:
        return with.has_value() && *with == program_;
    }
    return false;
}

std::optional<ScopeEntry> read_scope_entry(const nlohmann::json& value) {
    if (!value.is_object())
        return std::nullopt;
    std::optional<ProgramCondition> condition = read_condition(value);
    if (!condition)
        return std::nullopt;
    if (const auto url = value.find("url"); url != value.end()) {
        if (!url->is_string())
            return std::nullopt;
        return ScopeEntry{UrlEntry{Glob(url->get_ref<const std::string&>()), *condition}};
    }
    if (const auto path = value.find("path"); path != value.end() && path->is_string())
        return ScopeEntry{PathEntry{path->get<std::string>(), *condition}};
    return std::nullopt;
}

const ReadScope& ScopeCache::read(const std::shared_ptr<const oriel::AccessControl>& owner,
                                  const oriel::AccessScope& scope) {
    std::lock_guard lock(mutex_);
    auto& slot = cached_[&scope];
    if (!slot) {
        auto cached = std::make_unique<Cached>();
        cached->owner = owner;
        for (const nlohmann::json& value : scope.allow) {
            if (auto entry = read_scope_entry(value))
                cached->entries.allow.push_back(std::move(*entry));
        }
        for (const nlohmann::json& value : scope.deny) {
            if (auto entry = read_scope_entry(value))
                cached->entries.deny.push_back(std::move(*entry));
        }
        slot = std::move(cached);
    }
    return slot->entries;
}

CallScope gather_call_scope(const std::shared_ptr<const oriel::AccessControl>& access,
                            const std::vector<oriel::AccessEntry>& entries, ScopeCache& cache) {
    CallScope call;
    if (!access)
        return call;
    std::vector<const ReadScope*> scopes;
    for (const oriel::AccessEntry& entry : entries) {
        if (!entry.scope_id)
            continue;
        if (const oriel::AccessScope* scope = access->command_scope(*entry.scope_id))
            scopes.push_back(&cache.read(access, *scope));
    }
    if (const oriel::AccessScope* scope = access->module_scope("opener"))
        scopes.push_back(&cache.read(access, *scope));
    for (const ReadScope* scope : scopes) {
        for (const ScopeEntry& entry : scope->allow)
            call.allow.push_back(&entry);
    }
    for (const ReadScope* scope : scopes) {
        for (const ScopeEntry& entry : scope->deny)
            call.deny.push_back(&entry);
    }
    return call;
}

bool url_allowed(const CallScope& scope, std::string_view url,
                 const std::optional<std::string>& with) {
    const auto matches = [&](const ScopeEntry* entry) {
        const auto* url_entry = std::get_if<UrlEntry>(entry);
        return url_entry && url_entry->condition.accepts(with) && url_entry->pattern.matches(url);
    };
    for (const ScopeEntry* entry : scope.deny) {
        if (matches(entry))
            return false;
    }
    for (const ScopeEntry* entry : scope.allow) {
        if (matches(entry))
            return true;
    }
    return false;
}

oriel::Expected<bool> path_allowed(const CallScope& scope, std::string_view canonical_path,
                                   const std::optional<std::string>& with,
                                   const BaseDirectories& directories, PathStyle style) {
    std::vector<std::string> allow;
    std::vector<std::string> deny;
    for (const ScopeEntry* entry : scope.allow) {
        const auto* path_entry = std::get_if<PathEntry>(entry);
        if (path_entry && path_entry->condition.accepts(with))
            allow.push_back(path_entry->pattern);
    }
    for (const ScopeEntry* entry : scope.deny) {
        if (const auto* path_entry = std::get_if<PathEntry>(entry))
            deny.push_back(path_entry->pattern);
    }
    auto fs_scope = FsScope::build(allow, deny, directories, style);
    if (!fs_scope)
        return oriel::fail(fs_scope.error().message);
    return fs_scope->is_allowed(canonical_path);
}

} // namespace pelmarin::opener
