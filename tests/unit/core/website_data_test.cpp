#include "oriel/core/website_data.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

namespace oriel {
namespace {

TEST(WebsiteDataFolders, are_named_by_the_identifier_under_the_users_folders) {
    const WebsiteDataFolders folders =
        website_data_folders("com.vornhale.pelmarin", "/home/u/.local/share", "/home/u/.cache");
    EXPECT_EQ(folders.data, "/home/u/.local/share/com.vornhale.pelmarin");
    EXPECT_EQ(folders.cache, "/home/u/.cache/com.vornhale.pelmarin");
}

struct EntryCase {
    const char* name;
    bool engine;
};

class EngineEntry : public testing::TestWithParam<EntryCase> {};

TEST_P(EngineEntry, is_known_by_name) {
    EXPECT_EQ(is_engine_entry(GetParam().name), GetParam().engine) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, EngineEntry,
    testing::Values(EntryCase{"localstorage", true}, EntryCase{"databases", true},
                    EntryCase{"storage", true}, EntryCase{"hsts-storage.sqlite", true},
                    EntryCase{"hsts-storage.sqlite-wal", true},
                    EntryCase{"cookies.sqlite-journal", true}, EntryCase{"WebKitCache", true},
                    EntryCase{"CacheStorage", true}, EntryCase{"localstorage-wal", false},
                    EntryCase{"-wal", false}, EntryCase{"", false}, EntryCase{"sessionrc", false},
                    EntryCase{"Localstorage", false}, EntryCase{"plugins", false}),
    ::testing_support::case_names([](const EntryCase& c) { return c.name; }));

struct MigrationCase {
    const char* name;
    LegacyFolder legacy;
    bool current_exists;
    Migration expected;
};

class LegacyMigration : public testing::TestWithParam<MigrationCase> {};

TEST_P(LegacyMigration, moves_only_engine_data_once) {
    const MigrationCase& c = GetParam();
    EXPECT_EQ(plan_migration(c.legacy, "com.vornhale.pelmarin", c.current_exists), c.expected);
}

using Entries = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Table, LegacyMigration,
    testing::Values(
        MigrationCase{"engine_data",
                      {"pelmarin", Entries{"localstorage", "databases"}},
                      false,
                      Migration::move},
        MigrationCase{"renamed_program",
                      {"my-wrapper", Entries{"storage", "hsts-storage.sqlite"}},
                      false,
                      Migration::move},
        MigrationCase{
            "cache", {"pelmarin", Entries{"WebKitCache", "CacheStorage"}}, false, Migration::move},
        MigrationCase{
            "current_already_there", {"pelmarin", Entries{"localstorage"}}, true, Migration::keep},
        MigrationCase{"no_legacy_folder", {"pelmarin", std::nullopt}, false, Migration::keep},
        MigrationCase{"empty_legacy_folder", {"pelmarin", Entries{}}, false, Migration::keep},
        MigrationCase{"another_programs_data",
                      {"gimp", Entries{"localstorage", "sessionrc"}},
                      false,
                      Migration::keep},
        MigrationCase{"same_name_as_the_identifier",
                      {"com.vornhale.pelmarin", Entries{"localstorage"}},
                      false,
                      Migration::keep},
        MigrationCase{"no_program_name", {"", Entries{"localstorage"}}, false, Migration::keep},
        MigrationCase{"dot_name", {"..", Entries{"localstorage"}}, false, Migration::keep},
        MigrationCase{
            "name_with_a_separator", {"a/b", Entries{"localstorage"}}, false, Migration::keep}),
    [](const testing::TestParamInfo<MigrationCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace oriel
