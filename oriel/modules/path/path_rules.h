#pragma once

#include "oriel/core/expected.h"
#include "oriel/core/paths.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The path module's arithmetic, on text, in either platform's notation. The results follow
// the rules web developers know from their tools' path helpers: `join` and `resolve` end
// normalised, `dirname` and `basename` read the text as it is, and trailing separators are
// not part of the final element. On Windows both "/" and "\" separate, and results use "\".
namespace oriel::modules::path_rules {

// The final element, without `ext` when the element ends with it and is more than it.
std::string basename(std::string_view path, std::optional<std::string_view> ext, PathStyle style);
// The path without its final element: "." for a lone relative element, the root for a root.
// Fails for the empty path.
Expected<std::string> dirname(std::string_view path, PathStyle style);
// The final element's extension from its last ".", dot included ("" when there is none, as
// for ".profile"). Fails for the empty path.
Expected<std::string> extname(std::string_view path, PathStyle style);
// "." and ".." resolved by their text, repeated separators joined, no trailing separator;
// "." for the empty path. ".." never climbs above a root.
std::string normalize(std::string_view path, PathStyle style);
// The non-empty parts joined by the separator, then normalised.
std::string join(const std::vector<std::string>& parts, PathStyle style);
// The parts applied in order to `current_directory`, as changing into each would: an
// absolute part starts again from itself. The result is absolute and normal.
std::string resolve(const std::vector<std::string>& parts, std::string_view current_directory,
                    PathStyle style);

// The upper-case name of a base directory as pages write it ("AppConfig" -> "APPCONFIG"),
// or nothing for a name that is not one.
std::optional<std::string_view> base_directory_key(std::string_view name);
// The absolute path of the base directory `name`, with `path` joined to it when given.
Expected<std::string> resolve_directory(std::string_view name, std::optional<std::string_view> path,
                                        const BaseDirectories& directories, PathStyle style);

} // namespace oriel::modules::path_rules
