#include "startup/env_file_trust.h"

namespace pelmarin {
namespace {

constexpr std::uint32_t group_write = 0020;
constexpr std::uint32_t others_write = 0002;

} // namespace

bool is_trusted_env_file(const FileOwnership& file, std::uint32_t user) {
    const bool owned = file.owner == user || file.owner == administrator_user;
    return owned && (file.mode & (group_write | others_write)) == 0;
}

} // namespace pelmarin
