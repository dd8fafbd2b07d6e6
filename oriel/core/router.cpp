#include "oriel/core/router.h"

#include <exception>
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

// Runs one handler. A handler that throws has failed its call, not the program: the call is
// answered with the failure (if the handler had not answered it yet) and counts as
// recognised.
template <class Handle>
bool handle_guarded(std::string_view name, Resolver& resolver, Handle&& handle) {
    try {
        return handle();
    } catch (const std::exception& failure) {
        resolver.reject(Resolver::failure_text(name, failure.what()));
    } catch (...) {
        resolver.reject(Resolver::failure_text(name, "the handler threw an unknown exception"));
    }
    return true;
}

// Where the call comes from, frame by frame: a document is local only when it and every
// frame above it are, since a page can drive what it frames (its address, its messages).
// Otherwise the call counts as coming from the nearest remote origin of the chain, which is
// what remote grants are matched against.
CallOrigin classify_call_origin(const AccessControl& access, const InvokeRequest& request) {
    CallOrigin origin = access.classify_origin(request.origin);
    for (const std::string& ancestor : request.ancestor_origins) {
        if (!origin.is_local())
            break;
        origin = access.classify_origin(ancestor);
    }
    return origin;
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
        const CallOrigin origin = classify_call_origin(*access_, request);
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
        const std::string full_name = std::move(request.command);
        request.command = command;
        const CommandCall call{std::move(request), std::move(entries)};
        if (!handle_guarded(full_name, resolver,
                            [&] { return module->handle(app, call, resolver); }))
            resolver.reject("Command " + command + " not found");
        return;
    }

    const std::string name = request.command;
    const CommandCall call{std::move(request), std::move(entries)};
    if (!handler_ || !handle_guarded(name, resolver, [&] { return handler_(app, call, resolver); }))
        resolver.reject("Command " + name + " not found");
}

void Router::setup_modules(AppHandle& app) {
    std::lock_guard lock(modules_mutex_);
    for (const auto& module : modules_)
        module->setup(app);
}

bool Router::window_event(AppHandle& app, const WindowEvent& event) {
    std::lock_guard lock(modules_mutex_);
    bool prevented = false;
    for (const auto& module : modules_)
        prevented = module->window_event(app, event) || prevented;
    return prevented;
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
