#include "lib/run_shell.h"

#include "commands/opener/opener.h"
#include "descriptor/app_descriptor.h"
#include "lib/greet.h"
#include "lib/setup_hook.h"
#include "oriel/core/application.h"
#include "oriel/core/build_kind.h"
#include "oriel/core/engine_environment.h"
#include "oriel/core/fatal.h"
#include "oriel/core/image_codec.h"
#include "oriel/modules/builtin_modules.h"
#include "startup/env_file.h"
#include "startup/startup_address.h"

#include <cstdlib>
#include <optional>

namespace pelmarin {

namespace {

// Builds the descriptor on its own thread with a large stack, as the generated construction
// may need, and hands it back by value.
oriel::AppDescriptor build_on_descriptor_thread(ShellParts& parts) {
    std::optional<oriel::AppDescriptor> built;
    bool failed = false;
    auto thread = parts.spawn_thread(descriptor_thread_name, descriptor_thread_stack, [&] {
        oriel::set_current_thread_name(descriptor_thread_name);
        try {
            built.emplace(parts.build_descriptor());
        } catch (const oriel::FatalError&) {
            failed = true; // its report has been written where it was raised
        } catch (const std::exception& error) {
            oriel::write_stderr(oriel::fatal_report(descriptor_thread_name, error.what(),
                                                    oriel::SourceLocation::current()));
            failed = true;
        } catch (...) {
            oriel::write_stderr(oriel::fatal_report(descriptor_thread_name,
                                                    "the descriptor's construction failed",
                                                    oriel::SourceLocation::current()));
            failed = true;
        }
    });
    if (!thread)
        oriel::raise_fatal("unable to create thread with 8MiB stack: " + thread.error().message);
    (*thread)->join();
    if (failed || !built) {
        oriel::write_stderr("the generated Oriel `Context` panicked during creation\n");
        oriel::platform::exit_now(oriel::fatal_exit_code);
    }
    return std::move(*built);
}

// Takes the inspector's variables away from the engine where nobody asked for debugging:
// developer tools are off in every window and no WebDriver session is to control the program.
void close_the_inspector_unless_asked(const oriel::AppDescriptor& descriptor) {
    const char* automation = std::getenv(oriel::automation_variable.data());
    const bool devtools = oriel::devtools_in_any_window(descriptor.windows, oriel::debug_build());
    if (oriel::keeps_inspector_variables(
            devtools, oriel::automation_asked(
                          automation ? std::optional<std::string_view>(automation) : std::nullopt)))
        return;
    for (const std::string_view variable : oriel::inspector_variables)
        oriel::platform::unset_environment_variable(variable);
}

} // namespace

ShellParts default_shell_parts() {
    return {
        .build_descriptor = [] { return build_app_descriptor(); },
        .make_backend = [] { return oriel::make_default_backend(); },
        .spawn_thread =
            [](std::string name, std::size_t stack, std::function<void()> body) {
                return oriel::platform::spawn_thread(std::move(name), stack, std::move(body));
            },
    };
}

void run_shell() {
    run_shell(default_shell_parts());
}

void run_shell(ShellParts parts) {
    // Configuration never stops the program: whatever the environment file holds, start-up
    // goes on with what it could load.
    (void)load_env_file();
    StartupSettings settings = resolve_startup_address();

    oriel::Builder builder;
    for (auto& module : oriel::modules::make_builtin_modules(oriel::make_default_image_codec(),
                                                             oriel::make_default_tray_platform()))
        builder.module(std::move(module));
    builder.module(make_opener());
    builder.invoke_handler(command_registry());
    builder.setup(make_setup_hook(std::move(settings)));

    oriel::AppDescriptor descriptor = build_on_descriptor_thread(parts);
    close_the_inspector_unless_asked(descriptor);

    builder.backend(parts.make_backend());
    auto app = std::move(builder).build(std::move(descriptor));
    if (!app)
        oriel::raise_fatal("error while running oriel application: " + app.error().message);
    int code = (*app)->run();
    oriel::platform::exit_now(code);
}

} // namespace pelmarin
