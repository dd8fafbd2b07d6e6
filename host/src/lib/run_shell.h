#pragma once

#include "oriel/core/app_descriptor.h"
#include "oriel/core/backend.h"
#include "oriel/core/expected.h"
#include "oriel/core/platform.h"

#include <functional>
#include <memory>

namespace pelmarin {

// The pieces of start-up that tests replace; run_shell() uses the real ones.
struct ShellParts {
    std::function<oriel::AppDescriptor()> build_descriptor;
    std::function<std::unique_ptr<oriel::Backend>()> make_backend;
    std::function<oriel::Expected<std::unique_ptr<oriel::platform::Thread>>(
        std::string name, std::size_t stack_size, std::function<void()> body)>
        spawn_thread;
};

ShellParts default_shell_parts();

// Starts the program: the environment file, the startup address, the shell with its module,
// command handler and setup hook, the descriptor, then the event loop. Does not return: the
// process ends with the loop's exit code, or a fatal error unwinds out of it.
[[noreturn]] void run_shell();
[[noreturn]] void run_shell(ShellParts parts);

inline constexpr std::size_t descriptor_thread_stack = 8 * 1024 * 1024;
inline constexpr const char* descriptor_thread_name = "oriel-context";

} // namespace pelmarin
