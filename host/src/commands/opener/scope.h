#pragma once

#include "commands/opener/desktop.h"
#include "commands/opener/fs_scope.h"
#include "commands/opener/glob.h"
#include "oriel/core/access.h"
#include "oriel/core/expected.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace pelmarin::opener {

// Which values of a call's `with` argument a scope entry accepts. In JSON it is the entry's
// member "with": absent (or null), true, false or a program name.
class ProgramCondition {
  public:
    enum class Kind {
        default_handler_only, // absent: only calls without `with`
        any,                  // true: every call
        none,                 // false: no call
        program,              // a name: only calls whose `with` is exactly that name
    };

    static ProgramCondition default_handler_only() { return {Kind::default_handler_only, {}}; }
    static ProgramCondition any() { return {Kind::any, {}}; }
    static ProgramCondition none() { return {Kind::none, {}}; }
    static ProgramCondition program(std::string name) { return {Kind::program, std::move(name)}; }

    bool accepts(const std::optional<std::string>& with) const;
    Kind kind() const { return kind_; }
    const std::string& program_name() const { return program_; }

  private:
    ProgramCondition(Kind kind, std::string program) : kind_(kind), program_(std::move(program)) {}

    Kind kind_;
    std::string program_;
};

// {"url": pattern, "with": ...}: a glob matched against the whole address as the page sent it.
struct UrlEntry {
    Glob pattern;
    ProgramCondition condition;
};

// {"path": pattern, "with": ...}: a pattern of the file-system scope.
struct PathEntry {
    std::string pattern;
    ProgramCondition condition;
};

using ScopeEntry = std::variant<UrlEntry, PathEntry>;

// Reads one JSON value of a scope list. An object with a string "url" is a URL entry; else
// one with a string "path" is a path entry. Anything else (or a "with" that is neither a
// boolean nor a string) is no entry of the opener and takes part in no decision.
std::optional<ScopeEntry> read_scope_entry(const nlohmann::json& value);

// The entries of one access scope, each JSON value read once.
struct ReadScope {
    std::vector<ScopeEntry> allow;
    std::vector<ScopeEntry> deny;
};

// Keeps the reading of every access scope that a call has used. Safe to use from several
// tasks at once; a reading stays valid as long as the cache.
class ScopeCache {
  public:
    // `owner` holds `scope`; keeping it alive here means no other scope can ever take the
    // same address while its reading is cached.
    const ReadScope& read(const std::shared_ptr<const oriel::AccessControl>& owner,
                          const oriel::AccessScope& scope);

  private:
    struct Cached {
        std::shared_ptr<const oriel::AccessControl> owner;
        ReadScope entries;
    };
    std::mutex mutex_;
    std::unordered_map<const oriel::AccessScope*, std::unique_ptr<Cached>> cached_;
};

// The entries that decide one call.
struct CallScope {
    std::vector<const ScopeEntry*> allow;
    std::vector<const ScopeEntry*> deny;
};

// The allow lists of the command scopes that the call's access entries name, then that of the
// module-wide scope of "opener"; the deny lists gathered the same way.
CallScope gather_call_scope(const std::shared_ptr<const oriel::AccessControl>& access,
                            const std::vector<oriel::AccessEntry>& entries, ScopeCache& cache);

// A deny entry that matches `url` and accepts `with` wins; otherwise some allow entry must.
bool url_allowed(const CallScope& scope, std::string_view url,
                 const std::optional<std::string>& with);

// Checks a canonical path with the file-system scope made of the call's path entries. Only
// allow entries whose program condition accepts `with` grant the path, so a program that an
// entry allows for some paths is not thereby allowed for the paths of other entries; deny
// entries refuse their paths whatever `with` is. Fails with the text of a pattern that
// cannot be resolved.
oriel::Expected<bool> path_allowed(const CallScope& scope, std::string_view canonical_path,
                                   const std::optional<std::string>& with,
                                   const BaseDirectories& directories, PathStyle style);

} // namespace pelmarin::opener
