#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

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

// Who an account named in a file's security descriptor is, as far as trusting the file goes.
enum class Principal {
    // The account that the program runs as.
    user,
    // The local Administrators group and the system itself, who can change any file anyway.
    administrators,
    system,
    // The owner of the file, whoever that is ("OWNER RIGHTS").
    owner_rights,
    // Anybody else, groups that hold other accounts ("Everyone", "Users") included.
    other,
};

// One entry of a file's access list, as the system keeps it.
struct AccessEntry {
    enum class Kind {
        // An entry that grants rights (of any of the system's allowing kinds).
        allow,
        // An entry that takes rights away, or that grants none (auditing, labels).
        other,
    };
    Kind kind = Kind::allow;
    Principal principal = Principal::other;
    // The rights, as the system's access mask.
    std::uint32_t mask = 0;
    // Held only to be passed on to files made inside a folder; it grants nothing on the file.
    bool inherit_only = false;
};

// Who owns a file and who may change it, as a file system with access lists says.
struct AccessListOwnership {
    // False on a file system that keeps no access lists (FAT, some network shares): there the
    // system lets everybody change every file.
    bool access_lists_kept = true;
    Principal owner = Principal::other;
    // The file's access list; none where the file has a null list, which grants everything
    // to everybody.
    std::optional<std::vector<AccessEntry>> access_list;
};

// The rights of the access mask that let an account change what a file says or who may
// change it: writing and appending data, changing the access list, taking the file over, and
// the generic rights that include writing.
inline constexpr std::uint32_t file_write_data = 0x00000002;
inline constexpr std::uint32_t file_append_data = 0x00000004;
inline constexpr std::uint32_t write_dac = 0x00040000;
inline constexpr std::uint32_t write_owner = 0x00080000;
inline constexpr std::uint32_t generic_all = 0x10000000;
inline constexpr std::uint32_t generic_write = 0x40000000;
inline constexpr std::uint32_t changing_rights =
    file_write_data | file_append_data | write_dac | write_owner | generic_all | generic_write;

// The same rule on a file system with access lists: the file's owner is the user, the
// Administrators group or the system, and its list grants nobody else a right to change it.
bool is_trusted_env_file(const AccessListOwnership& file);

// What the platform knows of a candidate file.
using FileTrustFacts = std::variant<FileOwnership, AccessListOwnership>;

bool is_trusted_env_file(const FileTrustFacts& file, std::uint32_t user);

} // namespace pelmarin
