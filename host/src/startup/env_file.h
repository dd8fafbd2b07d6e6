#pragma once

#include "oriel/core/expected.h"
#include "startup/environment.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace pelmarin {

enum class EnvFileErrorKind {
    // The file could not be found, opened or read, or a line of it is not UTF-8.
    io,
    // A logical line does not follow the grammar; it and everything after it were not applied.
    malformed_line,
    // The assignment on `line` would have grown the environment past what child processes
    // can be started with; it and everything after it were not applied.
    environment_full,
};

struct EnvFileError {
    EnvFileErrorKind kind = EnvFileErrorKind::io;
    // For io failures; "path not found" when no file was found.
    std::string message;
    // For malformed lines: the logical line and the byte offset in it where parsing failed.
    std::string line;
    std::size_t position = 0;
};

// The longest value that is ever set. Every platform's environment takes values of this size and
// passes them on to child processes (the web engine's among them), and the bound keeps a few
// lines of references such as "B=$A$A" from growing without limit.
inline constexpr std::size_t max_env_value_size = 32767;

// Whether `name` is one that only the environment the program was started with may set: a
// ".env" that assigns it is ignored for it. These switch on ways to control the program from
// outside (WebDriver, the engine's inspector, extra engine arguments such as a debugging
// port), which a file in the working directory or above must never do.
bool only_from_the_process_environment(std::string_view name);

// Reads environment file text and applies its assignments to `environment`, each as soon as its
// line is parsed, so a failure leaves the assignments before it in place. A leading byte-order
// mark is skipped. Loading stops, as at a malformed line, at the first assignment that would
// grow the environment past its capacity.
oriel::Expected<void, EnvFileError> parse_env_text(std::string_view bytes,
                                                   Environment& environment);

// The nearest ".env" that is a regular file owned by the user running the program (or by the
// administrator) and writable by nobody else, looking in `start_directory` and then in each
// directory above it. Any other ".env" is passed over as the search goes on.
oriel::Expected<std::filesystem::path, EnvFileError>
find_env_file(const std::filesystem::path& start_directory);

// Finds the nearest ".env" from `start_directory` upwards and applies it to `environment`.
// Returns the path of the file loaded.
oriel::Expected<std::filesystem::path, EnvFileError>
load_env_file(Environment& environment, const std::filesystem::path& start_directory);

// The same for the process: its environment and its current working directory.
oriel::Expected<std::filesystem::path, EnvFileError> load_env_file();

} // namespace pelmarin
