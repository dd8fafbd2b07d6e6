#include "oriel/core/install_layout.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace oriel::platform {
namespace {

struct MarkerRow {
    std::string text;
    std::optional<std::string> expected;
};

TEST(InstallLayout, bundle_marker_names_one_short_lower_case_word) {
    const MarkerRow rows[] = {
        {"deb\n", "deb"},
        {"deb", "deb"},
        {"nsis\r\n", "nsis"},
        {"deb\nanything after the first line\n", "deb"},
        {"abcdefghijklmnop", "abcdefghijklmnop"},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"Deb\n", std::nullopt},
        {" deb\n", std::nullopt},
        {"deb \n", std::nullopt},
        {"de-b\n", std::nullopt},
        {"../x\n", std::nullopt},
        {std::string("de\0b", 4), std::nullopt},
        {"abcdefghijklmnopq", std::nullopt},
        {"\xC3\xA9\n", std::nullopt},
    };
    for (const MarkerRow& row : rows)
        EXPECT_EQ(parse_bundle_marker(row.text), row.expected) << '"' << row.text << '"';
}

TEST(InstallLayout, private_folder_is_the_package_folder_beside_bin) {
    const std::pair<std::string, std::string> rows[] = {
        {"/usr/bin", "/usr/" ORIEL_INSTALL_PRIVATE_DIR},
        {"/opt/app/bin", "/opt/app/" ORIEL_INSTALL_PRIVATE_DIR},
        {"/tmp/root/usr/bin", "/tmp/root/usr/" ORIEL_INSTALL_PRIVATE_DIR},
        {"/bin", "/" ORIEL_INSTALL_PRIVATE_DIR},
        {"/", ""},
        {"", ""},
        {"relative", ""},
    };
    for (const auto& [program, expected] : rows)
        EXPECT_EQ(private_directory(program), expected) << program;
}

TEST(InstallLayout, the_test_program_runs_from_a_build_without_a_marker) {
    EXPECT_FALSE(program_directory().empty());
    EXPECT_EQ(program_directory().front(), '/');
    EXPECT_EQ(bundle_type(), std::nullopt);
}

} // namespace
} // namespace oriel::platform
