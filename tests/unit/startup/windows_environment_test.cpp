// The process environment of the Windows build, through the real Win32 calls (run under Wine).
#include "startup/env_file.h"
#include "startup/environment.h"
#include "startup/startup_address.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <windows.h>

namespace pelmarin {
namespace {

namespace fs = std::filesystem;

const wchar_t* wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

struct Variable {
    std::u16string name;
    ~Variable() { SetEnvironmentVariableW(wide(name), nullptr); }
};

TEST(WindowsEnvironment, values_round_trip_as_utf8) {
    struct Case {
        const char* value;
    };
    const Case cases[] = {
        {"plain"}, {""}, {"caf\xC3\xA9 \xE2\x82\xAC"}, {"\xF0\x9F\x90\x9F emoji"}, {"a=b;c"}};
    Variable variable{u"PELMARIN_TEST_ROUND_TRIP"};
    for (const Case& c : cases) {
        ASSERT_TRUE(process_environment().set("PELMARIN_TEST_ROUND_TRIP", c.value)) << c.value;
        EXPECT_EQ(process_environment().get("PELMARIN_TEST_ROUND_TRIP"), std::string(c.value));
    }
}

TEST(WindowsEnvironment, a_long_value_is_read_whole) {
    Variable variable{u"PELMARIN_TEST_LONG"};
    const std::string value(10000, 'x');
    ASSERT_TRUE(process_environment().set("PELMARIN_TEST_LONG", value));
    EXPECT_EQ(process_environment().get("PELMARIN_TEST_LONG"), value);
}

TEST(WindowsEnvironment, set_values_reach_the_system_in_utf16) {
    Variable variable{u"PELMARIN_TEST_WIDE"};
    ASSERT_TRUE(process_environment().set("PELMARIN_TEST_WIDE", "\xC3\xA9\xF0\x9F\x90\x9F"));
    wchar_t buffer[16] = {};
    ASSERT_EQ(GetEnvironmentVariableW(L"PELMARIN_TEST_WIDE", buffer, 16), 3u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), u"\u00E9\U0001F41F");
}

TEST(WindowsEnvironment, missing_and_empty_are_told_apart) {
    Variable variable{u"PELMARIN_TEST_EMPTY"};
    SetEnvironmentVariableW(L"PELMARIN_TEST_EMPTY", L"");
    EXPECT_EQ(process_environment().get("PELMARIN_TEST_EMPTY"), std::string());
    EXPECT_EQ(process_environment().get("PELMARIN_TEST_NOT_SET_ANYWHERE"), std::nullopt);
}

TEST(WindowsEnvironment, a_lone_surrogate_stays_ill_formed_so_the_default_address_is_used) {
    Variable variable{u"STARTUP_URL"};
    const char16_t value[] = {u'h', 0xD800, u'x', 0};
    SetEnvironmentVariableW(L"STARTUP_URL", reinterpret_cast<const wchar_t*>(value));
    const auto read = process_environment().get("STARTUP_URL");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, "h\xED\xA0\x80x");
    EXPECT_EQ(resolve_startup_address().startup_address, "http://localhost:3000");
}

TEST(WindowsEnvironment, impossible_names_and_values_are_refused) {
    struct Case {
        const char* name;
        std::string_view name_bytes;
        std::string_view value;
    };
    using namespace std::string_view_literals;
    const Case cases[] = {
        {"empty name", ""sv, "x"sv},
        {"equals in name", "A=B"sv, "x"sv},
        {"NUL in name", "A\0B"sv, "x"sv},
        {"NUL in value", "PELMARIN_TEST_NUL"sv, "a\0b"sv},
        {"value not UTF-8", "PELMARIN_TEST_BYTES"sv, "\xFF"sv},
        {"name not UTF-8", "\xFF"sv, "x"sv},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(process_environment().set(c.name_bytes, c.value)) << c.name;
        EXPECT_EQ(process_environment().get(c.name_bytes), std::nullopt) << c.name;
    }
}

class TemporaryDirectory {
  public:
    TemporaryDirectory() {
        std::random_device random;
        path_ = fs::temp_directory_path() / ("pelmarin-env-" + std::to_string(random()));
        fs::create_directories(path_);
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

TEST(WindowsEnvironment, env_file_in_a_parent_folder_fills_the_process_environment) {
    TemporaryDirectory root;
    const fs::path start = root.path() / "app" / "deep";
    fs::create_directories(start);
    std::ofstream(root.path() / ".env", std::ios::binary)
        << "PELMARIN_TEST_FROM_FILE=\"from file\"\r\nPELMARIN_TEST_BOTH=file\r\n";
    Variable from_file{u"PELMARIN_TEST_FROM_FILE"};
    Variable both{u"PELMARIN_TEST_BOTH"};
    SetEnvironmentVariableW(L"PELMARIN_TEST_BOTH", L"environment");

    const auto loaded = load_env_file(process_environment(), start);
    ASSERT_TRUE(loaded) << loaded.error().message << loaded.error().line;
    EXPECT_EQ(process_environment().get("PELMARIN_TEST_FROM_FILE"), "from file");
    EXPECT_EQ(process_environment().get("PELMARIN_TEST_BOTH"), "environment");
    EXPECT_EQ(find_env_file(start).value(), root.path() / ".env");
}

} // namespace
} // namespace pelmarin
