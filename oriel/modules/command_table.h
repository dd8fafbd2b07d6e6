#pragma once

#include "oriel/core/arguments.h"
#include "oriel/core/expected.h"
#include "oriel/core/module.h"

#include <functional>
#include <span>
#include <string_view>

// What the shell's built-in modules share: a table from command name to the function that
// answers it, and the lookup of the window a command acts on.
namespace oriel::modules {

// What one command sees of its call.
struct CommandContext {
    AppHandle& app;
    const CommandCall& call;
    Arguments arguments;

    // The window named by the `label` argument, or the calling window without one. An
    // unknown label fails with "window not found".
    Expected<Window*> target_window() const;
    // The same for web views, whose `label` names a web view.
    Expected<WebView*> target_webview() const;
};

// A command's answer: a JSON value, a binary JSON value for raw bytes, or a failure text.
using CommandResult = Expected<Json>;
using CommandFunction = std::function<CommandResult(CommandContext&)>;

struct CommandEntry {
    std::string_view name;
    CommandFunction run;
};

// Runs the entry named by the call's command and answers through `resolver`. Returns
// whether the table knew the command.
bool dispatch(std::span<const CommandEntry> table, AppHandle& app, const CommandCall& call,
              Resolver& resolver);

using oriel::fail;

// The failure text of an argument error.
inline Unexpected<Error> fail(const ArgumentError& error) {
    return oriel::fail(error.message());
}

} // namespace oriel::modules
