#include "commands/opener/opener.h"

#include "commands/opener/commands.h"
#include "oriel/core/app_descriptor.h"
#include "oriel/core/state_store.h"
#include "oriel/core/task_runtime.h"

#include <exception>
#include <optional>

namespace pelmarin::opener {
namespace {

enum class Command { open_url, open_path, reveal_item_in_dir };

std::optional<Command> recognise(std::string_view name) {
    if (name == "open_url")
        return Command::open_url;
    if (name == "open_path")
        return Command::open_path;
    if (name == "reveal_item_in_dir")
        return Command::reveal_item_in_dir;
    return std::nullopt;
}

// Everything a command needs, copied out of the call so that the task owns it.
struct Task {
    Command command;
    std::string command_name;
    oriel::InvokeBody body;
    std::vector<oriel::AccessEntry> access_entries;
    std::shared_ptr<const oriel::AccessControl> access;
    std::string identifier;
    std::optional<OpenerState> state;
};

oriel::Expected<void> run(const Task& task) {
    if (!task.state || !task.state->desktop || !task.state->scopes)
        return oriel::fail("The opener is not set up");
    Desktop& desktop = *task.state->desktop;
    switch (task.command) {
    case Command::open_url:
        return run_open_url(
            task.body, task.command_name,
            gather_call_scope(task.access, task.access_entries, *task.state->scopes), desktop);
    case Command::open_path:
        return run_open_path(
            task.body, task.command_name,
            gather_call_scope(task.access, task.access_entries, *task.state->scopes), desktop,
            task.identifier);
    case Command::reveal_item_in_dir:
        return run_reveal_item_in_dir(task.body, task.command_name, desktop);
    }
    return oriel::fail("Command " + task.command_name + " not found");
}

} // namespace

Opener::Opener(std::shared_ptr<Desktop> desktop)
    : desktop_(std::move(desktop)), scopes_(std::make_shared<ScopeCache>()) {}

void Opener::setup(oriel::AppHandle& app) {
    app.state().manage(OpenerState{desktop_, scopes_});
}

bool Opener::handle(oriel::AppHandle& app, const oriel::CommandCall& call,
                    oriel::Resolver resolver) {
    const std::optional<Command> command = recognise(call.request.command);
    if (!command)
        return false;
    const OpenerState* state = app.state().try_get<OpenerState>();
    Task task{*command,
              call.request.command,
              call.request.body,
              call.access,
              app.descriptor().access,
              app.descriptor().identity.identifier,
              state ? std::optional<OpenerState>(*state) : std::nullopt};
    app.tasks().spawn([task = std::move(task), resolver]() mutable {
        // Whatever happens, the call gets its one answer.
        try {
            const oriel::Expected<void> result = run(task);
            if (result)
                resolver.resolve(nullptr);
            else
                resolver.reject(result.error().message);
        } catch (const std::exception& error) {
            resolver.reject(error.what());
        } catch (...) {
            resolver.reject("The opener failed");
        }
    });
    return true;
}

std::unique_ptr<oriel::Module> make_opener(std::shared_ptr<Desktop> desktop) {
    return std::make_unique<Opener>(std::move(desktop));
}

} // namespace pelmarin::opener
