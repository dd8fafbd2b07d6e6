#include "oriel/core/router.h"

#include <string>
#include <utility>

namespace oriel {

namespace {

constexpr std::string_view module_prefix = "plugin:";

// A module command name split into its parts. Text from a second "|" on belongs to neither
// part, so "plugin:opener|open_url|x" reaches the module as "open_url"; the access check
// still sees the whole name and refuses it, since no grant carries such a name.
struct ModuleCommand {
    std::string_view module;
    std::string_view command;
};

std::optional<ModuleCommand> split_module_command(std::string_view name) {
    if (!name.starts_with(module_prefix))
        return std::nullopt;
    std::string_view rest = name.substr(module_prefix.size());
    auto bar = rest.find('|');
    if (bar == std::string_view::npos)
        return ModuleCommand{rest, {}};
    std::string_view command = rest.substr(bar + 1);
    return ModuleCommand{rest.substr(0, bar), command.substr(0, command.find('|'))};
}

} // namespace

Router::Router(std::shared_ptr<const AccessControl> access,
               std::vector<std::unique_ptr<Module>> modules, CommandHandler handler)
    : access_(std::move(access)), modules_(std::move(modules)), handler_(std::move(handler)) {}

void Router::route(AppHandle& app, InvokeRequest request, Resolver resolver) {
    std::vector<AccessEntry> entries;
    bool own_commands_checked = false;
    // Without a table nothing is granted, which refuses every module command.
    if (access_) {
        std::lock_guard lock(access_mutex_);
        const CallOrigin origin = access_->classify_origin(request.origin);
        entries = access_->check_access(request.command, request.window_label,
                                        request.webview_label, origin);
        own_commands_checked = access_->own_commands_checked();
    }

    const auto module_command = split_module_command(request.command);
    const bool channel_fetch = request.command == channel_fetch_command;
    if ((module_command || own_commands_checked) && entries.empty() && !channel_fetch) {
        resolver.reject("Command " + request.command + " not allowed by ACL");
        return;
    }

    if (channel_fetch) {
        // The shell keeps no channels, so there is never data to hand out.
        resolver.reject("channel data not found");
        return;
    }

    if (module_command) {
        const std::string module_name(module_command->module);
        std::string command(module_command->command);
        std::lock_guard lock(modules_mutex_);
        Module* module = nullptr;
        for (const auto& candidate : modules_) {
            if (candidate->name() == module_name) {
                module = candidate.get();
                break;
            }
        }
        if (!module) {
            resolver.reject("plugin " + module_name + " not found");
            return;
        }
        request.command = command;
        const CommandCall call{std::move(request), std::move(entries)};
        if (!module->handle(app, call, resolver))
            resolver.reject("Command " + command + " not found");
        return;
    }

    const std::string name = request.command;
    const CommandCall call{std::move(request), std::move(entries)};
    if (!handler_ || !handler_(app, call, resolver))
        resolver.reject("Command " + name + " not found");
}

void Router::setup_modules(AppHandle& app) {
    std::lock_guard lock(modules_mutex_);
    for (const auto& module : modules_)
        module->setup(app);
}

std::vector<std::string> Router::module_scripts() const {
    std::lock_guard lock(modules_mutex_);
    std::vector<std::string> scripts;
    for (const auto& module : modules_) {
        if (!module->page_script().empty())
            scripts.emplace_back(module->page_script());
    }
    return scripts;
}

bool constant_time_equals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    // Every byte is compared, so the time taken says nothing about where the keys differ.
    volatile unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace oriel
