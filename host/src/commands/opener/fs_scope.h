#pragma once

#include "commands/opener/desktop.h"
#include "commands/opener/glob.h"
#include "oriel/core/expected.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pelmarin::opener {

// The base-directory variables that path patterns may start with, by name without the "$":
// the shell's base directories (oriel/core/paths.h).
using oriel::BaseDirectories;
using oriel::derive_base_directories;

// Turns a path pattern into a glob over absolute paths: the leading variable is replaced by
// its folder (whose own characters match literally), "." and ".." are resolved and, on
// Windows, "/" becomes "\". Fails for an unknown or unavailable variable and for a pattern
// that is not absolute.
oriel::Expected<std::string>
resolve_path_pattern(std::string_view pattern, const BaseDirectories& directories, PathStyle style);

// The shell's file-system scope: allow and deny path patterns, where a deny wins. Patterns
// match whole canonical paths; "*" and "?" stay within one folder, "**" crosses folders.
class FsScope {
  public:
    static oriel::Expected<FsScope> build(const std::vector<std::string>& allow,
                                          const std::vector<std::string>& deny,
                                          const BaseDirectories& directories, PathStyle style);

    // `path` must be canonical (or, where it cannot be, absolute and lexically normal).
    bool is_allowed(std::string_view path) const;

  private:
    FsScope(std::vector<Glob> allow, std::vector<Glob> deny, PathStyle style)
        : allow_(std::move(allow)), deny_(std::move(deny)), style_(style) {}

    std::vector<Glob> allow_;
    std::vector<Glob> deny_;
    PathStyle style_;
};

} // namespace pelmarin::opener
