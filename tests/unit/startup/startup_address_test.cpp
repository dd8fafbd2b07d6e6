#include "startup/env_file.h"
#include "startup/memory_environment.h"
#include "startup/startup_address.h"
#include "test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace pelmarin {
namespace {

namespace fs = std::filesystem;
using testing::run_in_child;
using testing::TemporaryDirectory;
using testing::write_file;

TEST(StartupAddress, comes_from_startup_url_or_the_default) {
    struct Row {
        std::optional<std::string> startup_url;
        std::string address;
    };
    const std::vector<Row> rows = {
        {std::nullopt, "http://localhost:3000"},
        {"http://example.test:8080/app", "http://example.test:8080/app"},
        {"", ""},
        {"  not an address  ", "  not an address  "},
        {"\xff", "http://localhost:3000"},
        {"http://x/\xED\xA0\x80", "http://localhost:3000"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.startup_url.value_or("<absent>"));
        MemoryEnvironment environment;
        if (row.startup_url) {
            environment.set("STARTUP_URL", *row.startup_url);
        }
        EXPECT_EQ(resolve_startup_address(environment).startup_address, row.address);
    }
}

// The process-wide calls, with the real environment and working directory, each run in a child
// so that neither leaks into the other tests.
class ProcessStartup : public ::testing::Test {
  protected:
    // Starts in a directory below the file, inherits `startup_url` (or no STARTUP_URL), loads
    // and returns the startup address and whether the file's other variable arrived.
    std::string start(const std::optional<std::string>& startup_url) {
        return run_in_child([&]() -> std::string {
            if (startup_url) {
                ::setenv("STARTUP_URL", startup_url->c_str(), 1);
            } else {
                ::unsetenv("STARTUP_URL");
            }
            ::unsetenv("PELMARIN_TEST_FROM_FILE");
            fs::current_path(start_directory_);
            const auto loaded = load_env_file();
            const auto settings = resolve_startup_address();
            const char* from_file = std::getenv("PELMARIN_TEST_FROM_FILE");
            return settings.startup_address + "|" + (loaded.has_value() ? "loaded" : "failed") +
                   "|" + (from_file != nullptr ? from_file : "<unset>");
        });
    }

    void write_env_file(std::string_view text) { write_file(tree_.path() / ".env", text); }

  private:
    TemporaryDirectory tree_;
    fs::path start_directory_ = [this] {
        fs::create_directories(tree_.path() / "work");
        return tree_.path() / "work";
    }();
};

TEST_F(ProcessStartup, file_supplies_startup_url) {
    write_env_file("STARTUP_URL=http://file.test/\nPELMARIN_TEST_FROM_FILE=yes\n");
    EXPECT_EQ(start(std::nullopt), "http://file.test/|loaded|yes");
}

TEST_F(ProcessStartup, inherited_startup_url_wins_over_the_file) {
    write_env_file("STARTUP_URL=http://file.test/\nPELMARIN_TEST_FROM_FILE=yes\n");
    EXPECT_EQ(start("http://inherited.test/"), "http://inherited.test/|loaded|yes");
}

TEST_F(ProcessStartup, inherited_empty_startup_url_stays_empty) {
    write_env_file("STARTUP_URL=http://file.test/\nPELMARIN_TEST_FROM_FILE=yes\n");
    EXPECT_EQ(start(""), "|loaded|yes");
}

TEST_F(ProcessStartup, inherited_startup_url_that_is_not_utf8_gives_the_default) {
    write_env_file("PELMARIN_TEST_FROM_FILE=yes\n");
    EXPECT_EQ(start("http://bad\xff/"), "http://localhost:3000|loaded|yes");
}

TEST_F(ProcessStartup, file_replaces_inherited_startup_url_that_is_not_utf8) {
    write_env_file("STARTUP_URL=http://file.test/\nPELMARIN_TEST_FROM_FILE=yes\n");
    EXPECT_EQ(start("http://bad\xff/"), "http://file.test/|loaded|yes");
}

TEST_F(ProcessStartup, malformed_file_keeps_earlier_lines_and_the_default_otherwise) {
    write_env_file("PELMARIN_TEST_FROM_FILE=yes\nSTARTUP_URL=http://a b\n");
    EXPECT_EQ(start(std::nullopt), "http://localhost:3000|failed|yes");
}

TEST_F(ProcessStartup, value_with_nul_is_skipped_in_the_real_environment) {
    using namespace std::string_literals;
    write_env_file("STARTUP_URL=http://cut\0short/\nPELMARIN_TEST_FROM_FILE=yes\n"s);
    EXPECT_EQ(start(std::nullopt), "http://localhost:3000|loaded|yes");
}

} // namespace
} // namespace pelmarin
