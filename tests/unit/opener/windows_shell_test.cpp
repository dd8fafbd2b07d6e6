// The opener's real Windows calls, under Wine: a program named with `with` gets the target as
// exactly one argument, however the target is written.
#include "commands/opener/desktop.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>
#include <windows.h>

namespace pelmarin::opener {
namespace {

namespace fs = std::filesystem;

// The recorder's path as Windows names it: the build folder is on the drive that Wine maps to
// the root of the Unix file system.
std::string recorder() {
    std::string path = "Z:" PELMARIN_RECORD_ARGUMENTS;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

std::optional<nlohmann::json> wait_for_record(const fs::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream file(path, std::ios::binary);
        if (file) {
            std::stringstream text;
            text << file.rdbuf();
            return nlohmann::json::parse(text.str(), nullptr, false);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

struct QuotingCase {
    const char* name;
    const char* target;
};

class OpenWithTest : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(OpenWithTest, the_program_gets_the_target_as_one_argument) {
    std::random_device random;
    const fs::path log =
        fs::temp_directory_path() / ("pelmarin-arguments-" + std::to_string(random()) + ".json");
    SetEnvironmentVariableW(L"PELMARIN_TEST_ARGUMENTS_LOG", log.wstring().c_str());

    const auto opened = make_platform_desktop()->open_with(recorder(), GetParam().target);
    ASSERT_TRUE(opened) << opened.error().message;
    const auto record = wait_for_record(log);
    std::error_code ignored;
    fs::remove(log, ignored);
    ASSERT_TRUE(record) << "the program did not record its arguments";
    EXPECT_EQ((*record)["arguments"], nlohmann::json::array({GetParam().target}));
}

INSTANTIATE_TEST_SUITE_P(
    Targets, OpenWithTest,
    ::testing::Values(QuotingCase{"plain", "https://example.test/a?b=c"},
                      QuotingCase{"blank", "C:\\Users\\Some One\\file name.txt"},
                      QuotingCase{"quote", "say \"hi\""},
                      QuotingCase{"trailing_backslash", "C:\\folder with blank\\"},
                      QuotingCase{"backslashes_before_quote", "a\\\\\"b"},
                      QuotingCase{"tab", "a\tb"}, QuotingCase{"empty", ""},
                      QuotingCase{"unicode", "caf\xC3\xA9 \xE2\x82\xAC"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenWith, a_program_that_does_not_exist_is_the_system_error) {
    // Windows names the missing file (code 2); Wine, which tries to show that in a message box,
    // may name the missing display instead. Either is the system's text with its code.
    const auto opened = make_platform_desktop()->open_with("Z:\\pelmarin-no-such-program.exe", "x");
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().message.find(" (os error "), std::string::npos)
        << opened.error().message;
}

} // namespace
} // namespace pelmarin::opener
