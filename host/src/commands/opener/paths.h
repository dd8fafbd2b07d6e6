#pragma once

#include "commands/opener/desktop.h"
#include "oriel/core/expected.h"
#include "oriel/core/paths.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The opener's use of the shell's path arithmetic.
namespace pelmarin::opener {

using oriel::is_absolute;
using oriel::is_separator;
using oriel::lexically_absolute;
using oriel::parent_of;
using oriel::preferred_separator;
using oriel::root_length;

// Groups canonical paths by their folder, in the order each folder first appears; a path
// without a folder fails with "Path doesn't have a parent: " + the path.
oriel::Expected<std::vector<RevealGroup>> group_by_parent(const std::vector<std::string>& paths,
                                                          PathStyle style);

} // namespace pelmarin::opener
