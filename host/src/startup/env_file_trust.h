#pragma once

#include <cstdint>

namespace pelmarin {

// Who owns a file and who may write to it, in the numbers a POSIX file system gives.
struct FileOwnership {
    std::uint32_t owner = 0;
    // The permission bits of the file's mode (0777 and the bits above).
    std::uint32_t mode = 0;
};

// The user id of the system's administrator, who can change any file anyway.
inline constexpr std::uint32_t administrator_user = 0;

// Whether an environment file may be applied for `user`: it has to be the user's own or the
// administrator's, and nobody else may write to it. A ".env" in a shared folder such as /tmp,
// or one that others can change, could otherwise set variables (LD_PRELOAD, GTK_MODULES, the
// startup address) that run code or send data elsewhere.
bool is_trusted_env_file(const FileOwnership& file, std::uint32_t user);

} // namespace pelmarin
