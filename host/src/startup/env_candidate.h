#pragma once

#include "startup/env_file_trust.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace pelmarin {

// Reads one opened file from its start.
class FileReader {
  public:
    virtual ~FileReader() = default;
    // Reads up to `size` bytes into `buffer`: how many were read, 0 at the end of the file,
    // nothing on a failure.
    virtual std::optional<std::size_t> read(char* buffer, std::size_t size) = 0;
};

// What the file system holds at one place where a ".env" may be.
struct EnvCandidate {
    enum class Kind {
        // Nothing there (or a path through a file): the search goes on.
        missing,
        // A regular file, open for reading.
        regular_file,
        // A directory, a symbolic link or anything else that is not a regular file.
        other,
        // The file system refused to say, or the file could not be opened; `ownership` is
        // known when it is a regular file that the user may not read.
        failure,
    };
    Kind kind = Kind::missing;
    std::optional<FileTrustFacts> ownership;
    std::unique_ptr<FileReader> reader;
    std::string error;
};

// Opens `path` for reading, without following a symbolic link of that name, without locking it
// and without waiting on a named pipe, and tells what it is from the opened file itself: the
// file that is judged is the file that is read, even if the name is changed in between.
EnvCandidate open_env_candidate(const std::filesystem::path& path);

// The user that the program runs as, for the POSIX ownership rule.
std::uint32_t current_user();

} // namespace pelmarin
