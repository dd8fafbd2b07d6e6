// The .env trust rule for file systems with access lists, in every build.
#include "startup/env_file_trust.h"

#include <gtest/gtest.h>
#include <string>

namespace pelmarin {
namespace {

using Kind = AccessEntry::Kind;

constexpr std::uint32_t read_rights = 0x00120089;    // FILE_GENERIC_READ
constexpr std::uint32_t execute_rights = 0x001200A0; // FILE_GENERIC_EXECUTE
constexpr std::uint32_t full_control = 0x001F01FF;   // FILE_ALL_ACCESS
constexpr std::uint32_t modify = 0x001301BF;         // what "Modify" grants
constexpr std::uint32_t delete_right = 0x00010000;
constexpr std::uint32_t write_attributes = 0x00000100 | 0x00000010; // attributes, extended ones
constexpr std::uint32_t generic_read = 0x80000000;

AccessEntry allow(Principal principal, std::uint32_t mask) {
    return {Kind::allow, principal, mask, false};
}

// What a file in the user's profile carries, inherited from the profile's folder.
std::vector<AccessEntry> profile_list() {
    return {allow(Principal::system, full_control), allow(Principal::administrators, full_control),
            allow(Principal::user, full_control)};
}

AccessListOwnership owned_by(Principal owner, std::vector<AccessEntry> list) {
    return {true, owner, std::move(list)};
}

std::vector<AccessEntry> plus(std::vector<AccessEntry> list, AccessEntry entry) {
    list.push_back(entry);
    return list;
}

struct AccessListCase {
    const char* name;
    AccessListOwnership file;
    bool trusted;
};

class EnvFileAccessList : public ::testing::TestWithParam<AccessListCase> {};

TEST_P(EnvFileAccessList, only_a_file_that_no_other_account_may_change_is_used) {
    EXPECT_EQ(is_trusted_env_file(GetParam().file), GetParam().trusted);
    EXPECT_EQ(is_trusted_env_file(FileTrustFacts(GetParam().file), 1000), GetParam().trusted)
        << "through the platform's facts";
}

INSTANTIATE_TEST_SUITE_P(
    Table, EnvFileAccessList,
    ::testing::Values(
        AccessListCase{"own_in_the_profile", owned_by(Principal::user, profile_list()), true},
        AccessListCase{"administrators_own", owned_by(Principal::administrators, profile_list()),
                       true},
        AccessListCase{"systems_own", owned_by(Principal::system, profile_list()), true},
        AccessListCase{"another_accounts", owned_by(Principal::other, profile_list()), false},
        AccessListCase{"owner_rights_is_no_owner",
                       owned_by(Principal::owner_rights, profile_list()), false},
        AccessListCase{"empty_list", owned_by(Principal::user, {}), true},
        AccessListCase{"null_list", {true, Principal::user, std::nullopt}, false},
        AccessListCase{"no_access_lists_kept", {false, Principal::user, profile_list()}, false},
        AccessListCase{
            "everyone_reads",
            owned_by(Principal::user, plus(profile_list(), allow(Principal::other, read_rights))),
            true},
        AccessListCase{
            "users_read_and_run",
            owned_by(Principal::user,
                     plus(profile_list(), allow(Principal::other, read_rights | execute_rights))),
            true},
        AccessListCase{
            "generic_read_for_others",
            owned_by(Principal::user, plus(profile_list(), allow(Principal::other, generic_read))),
            true},
        // Deleting lets another put a file of its own in its place, which is that account's
        // and so refused; timestamps and attributes change nothing that is read.
        AccessListCase{
            "others_may_delete",
            owned_by(Principal::user, plus(profile_list(), allow(Principal::other, delete_right))),
            true},
        AccessListCase{"others_may_set_attributes",
                       owned_by(Principal::user,
                                plus(profile_list(), allow(Principal::other, write_attributes))),
                       true},
        AccessListCase{"others_may_write_data",
                       owned_by(Principal::user,
                                plus(profile_list(), allow(Principal::other, file_write_data))),
                       false},
        AccessListCase{"others_may_append",
                       owned_by(Principal::user,
                                plus(profile_list(), allow(Principal::other, file_append_data))),
                       false},
        AccessListCase{
            "others_may_change_the_list",
            owned_by(Principal::user, plus(profile_list(), allow(Principal::other, write_dac))),
            false},
        AccessListCase{
            "others_may_take_it_over",
            owned_by(Principal::user, plus(profile_list(), allow(Principal::other, write_owner))),
            false},
        AccessListCase{
            "others_generic_write",
            owned_by(Principal::user, plus(profile_list(), allow(Principal::other, generic_write))),
            false},
        AccessListCase{
            "others_generic_all",
            owned_by(Principal::user, plus(profile_list(), allow(Principal::other, generic_all))),
            false},
        AccessListCase{
            "authenticated_users_modify",
            owned_by(Principal::user, plus(profile_list(), allow(Principal::other, modify))),
            false},
        AccessListCase{"owner_rights_full_control",
                       owned_by(Principal::user,
                                plus(profile_list(), allow(Principal::owner_rights, full_control))),
                       true},
        // Passed on to files made inside a folder, it grants nothing on the file itself.
        AccessListCase{
            "inherit_only_grant",
            owned_by(Principal::user,
                     plus(profile_list(), {Kind::allow, Principal::other, generic_all, true})),
            true},
        // A denial does not make up for a grant: whether it covers the account depends on
        // groups that the file does not name.
        AccessListCase{
            "grant_behind_a_denial",
            owned_by(Principal::user, {{Kind::other, Principal::other, file_write_data, false},
                                       allow(Principal::user, full_control),
                                       allow(Principal::other, file_write_data)}),
            false},
        AccessListCase{
            "denial_and_audit_entries",
            owned_by(Principal::user,
                     plus(profile_list(), {Kind::other, Principal::other, full_control, false})),
            true}),
    [](const ::testing::TestParamInfo<AccessListCase>& info) {
        return std::string(info.param.name);
    });

TEST(EnvFileAccessList, posix_facts_keep_the_posix_rule) {
    EXPECT_TRUE(is_trusted_env_file(FileTrustFacts(FileOwnership{1000, 0644}), 1000));
    EXPECT_FALSE(is_trusted_env_file(FileTrustFacts(FileOwnership{1000, 0666}), 1000));
    EXPECT_FALSE(is_trusted_env_file(FileTrustFacts(FileOwnership{1001, 0644}), 1000));
}

} // namespace
} // namespace pelmarin
