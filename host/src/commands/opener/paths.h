#pragma once

#include "commands/opener/desktop.h"
#include "oriel/core/expected.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Path arithmetic in either platform's notation, done on text so that both can be tested
// anywhere.
namespace pelmarin::opener {

bool is_separator(char c, PathStyle style);
char preferred_separator(PathStyle style);

// The length of the root of `path`: "/" on POSIX; on Windows a drive ("C:\"), a share
// ("\\server\share\"), or their extended-length forms ("\\?\C:\", "\\?\UNC\server\share\").
std::size_t root_length(std::string_view path, PathStyle style);
bool is_absolute(std::string_view path, PathStyle style);

// The folder that holds `path`, or nothing for a root (and for the empty path).
std::optional<std::string> parent_of(std::string_view path, PathStyle style);

// `path` made absolute against `current_directory`, with "." and ".." resolved by their text
// and repeated separators joined. Links are not looked at: this is for paths that cannot be
// made canonical.
std::string lexically_absolute(std::string_view path, std::string_view current_directory,
                               PathStyle style);

// Groups canonical paths by their folder, in the order each folder first appears; a path
// without a folder fails with "Path doesn't have a parent: " + the path.
oriel::Expected<std::vector<RevealGroup>> group_by_parent(const std::vector<std::string>& paths,
                                                          PathStyle style);

} // namespace pelmarin::opener
