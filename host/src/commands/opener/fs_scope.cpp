#include "commands/opener/fs_scope.h"

#include "commands/opener/paths.h"

namespace pelmarin::opener {
namespace {

bool is_variable_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string with_windows_separators(std::string_view text) {
    std::string result(text);
    if (!result.starts_with("\\\\?\\")) {
        for (char& c : result) {
            if (c == '/')
                c = '\\';
        }
    }
    return result;
}

} // namespace

oriel::Expected<std::string> resolve_path_pattern(std::string_view pattern,
                                                  const BaseDirectories& directories,
                                                  PathStyle style) {
    std::string resolved;
    std::string_view rest = pattern;
    if (pattern.starts_with('$')) {
        std::size_t end = 1;
        while (end < pattern.size() && is_variable_character(pattern[end]))
            ++end;
        const std::string_view name = pattern.substr(1, end - 1);
        if (name.empty() || (end < pattern.size() && !is_separator(pattern[end], style)))
            return oriel::fail("Unknown path variable in the scope path " + std::string(pattern));
        const auto found = directories.find(name);
        if (found == directories.end()) {
            return oriel::fail("Unknown path variable $" + std::string(name) +
                               " in the scope path " + std::string(pattern));
        }
        // The folder's own name may hold "*", "?" or "[", which must not act as wildcards.
        const std::string folder =
            style == PathStyle::windows ? with_windows_separators(found->second) : found->second;
        resolved = glob_literal(lexically_absolute(folder, {}, style));
        rest = pattern.substr(end);
    }
    resolved += rest;
    if (style == PathStyle::windows)
        resolved = with_windows_separators(resolved);
    if (!is_absolute(resolved, style))
        return oriel::fail("The scope path " + std::string(pattern) + " is not absolute");
    return lexically_absolute(resolved, {}, style);
}

oriel::Expected<FsScope> FsScope::build(const std::vector<std::string>& allow,
                                        const std::vector<std::string>& deny,
                                        const BaseDirectories& directories, PathStyle style) {
    const GlobMode mode =
        style == PathStyle::windows ? GlobMode::windows_path : GlobMode::posix_path;
    const auto compile = [&](const std::vector<std::string>& patterns,
                             std::vector<Glob>& globs) -> oriel::Expected<void> {
        for (const std::string& pattern : patterns) {
            auto resolved = resolve_path_pattern(pattern, directories, style);
            if (!resolved)
                return oriel::fail(resolved.error().message);
            globs.emplace_back(*resolved, mode);
        }
        return {};
    };
    std::vector<Glob> allow_globs;
    std::vector<Glob> deny_globs;
    if (auto built = compile(allow, allow_globs); !built)
        return oriel::fail(built.error().message);
    if (auto built = compile(deny, deny_globs); !built)
        return oriel::fail(built.error().message);
    return FsScope(std::move(allow_globs), std::move(deny_globs), style);
}

bool FsScope::is_allowed(std::string_view path) const {
    const std::string candidate =
        style_ == PathStyle::windows ? with_windows_separators(path) : std::string(path);
    for (const Glob& glob : deny_) {
        if (glob.matches(candidate))
            return false;
    }
    for (const Glob& glob : allow_) {
        if (glob.matches(candidate))
            return true;
    }
    return false;
}

} // namespace pelmarin::opener
