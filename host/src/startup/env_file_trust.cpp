#include "startup/env_file_trust.h"

#include <algorithm>

namespace pelmarin {
namespace {

constexpr std::uint32_t group_write = 0020;
constexpr std::uint32_t others_write = 0002;

bool is_trusted_account(Principal principal) {
    return principal == Principal::user || principal == Principal::administrators ||
           principal == Principal::system;
}

// An entry that lets someone outside the trusted accounts change the file. Entries that take
// rights away are not weighed against the ones that grant them: whether a denial covers an
// account depends on the groups that account is in, which the file does not say, so a grant
// to another account is taken as it stands.
bool lets_another_change(const AccessEntry& entry) {
    if (entry.kind != AccessEntry::Kind::allow || entry.inherit_only)
        return false;
    if ((entry.mask & changing_rights) == 0)
        return false;
    // OWNER RIGHTS stands for the owner, whom the owner check has already judged.
    return !is_trusted_account(entry.principal) && entry.principal != Principal::owner_rights;
}

} // namespace

bool is_trusted_env_file(const FileOwnership& file, std::uint32_t user) {
    const bool owned = file.owner == user || file.owner == administrator_user;
    return owned && (file.mode & (group_write | others_write)) == 0;
}

bool is_trusted_env_file(const AccessListOwnership& file) {
    if (!file.access_lists_kept || !file.access_list || !is_trusted_account(file.owner))
        return false;
    return std::none_of(file.access_list->begin(), file.access_list->end(), lets_another_change);
}

bool is_trusted_env_file(const FileTrustFacts& file, std::uint32_t user) {
    if (const auto* posix = std::get_if<FileOwnership>(&file))
        return is_trusted_env_file(*posix, user);
    return is_trusted_env_file(std::get<AccessListOwnership>(file));
}

} // namespace pelmarin
