#pragma once

#include "commands/opener/desktop.h"
#include "commands/opener/scope.h"
#include "oriel/core/expected.h"
#include "oriel/core/invoke.h"

#include <string>
#include <string_view>
#include <vector>

// The opener's three commands, from the decoded call to the platform layer. `command` is the
// command part of the call, as argument errors name it.
namespace pelmarin::opener {

oriel::Expected<void> run_open_url(const oriel::InvokeBody& body, const std::string& command,
                                   const CallScope& scope, Desktop& desktop);

// `identifier` is the application's, which the $APP... base-directory variables use.
oriel::Expected<void> run_open_path(const oriel::InvokeBody& body, const std::string& command,
                                    const CallScope& scope, Desktop& desktop,
                                    std::string_view identifier);

oriel::Expected<void> run_reveal_item_in_dir(const oriel::InvokeBody& body,
                                             const std::string& command, Desktop& desktop);

// Makes every path canonical (the first that cannot be answers its error), groups them by
// folder and has the file browser show each group.
oriel::Expected<void> reveal_paths(const std::vector<std::string>& paths, Desktop& desktop);

} // namespace pelmarin::opener
