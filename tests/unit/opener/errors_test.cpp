#include "commands/opener/errors.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

namespace pelmarin::opener {
namespace {

struct TextCase {
    std::string text;
    const char* expected;
};

class FailureTexts : public testing::TestWithParam<TextCase> {};

TEST_P(FailureTexts, read_exactly) {
    EXPECT_EQ(GetParam().text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailureTexts,
    testing::Values(
        TextCase{url_not_allowed("HTTPS://x", std::nullopt), "Not allowed to open url HTTPS://x"},
        TextCase{url_not_allowed("https://x", "firefox"),
                 "Not allowed to open url https://x with firefox"},
        TextCase{url_not_allowed("https://x", ""), "Not allowed to open url https://x with "},
        TextCase{path_not_allowed("/a b", std::nullopt), "Not allowed to open path /a b"},
        TextCase{path_not_allowed("C:\\x", "notepad"),
                 "Not allowed to open path C:\\x with notepad"},
        TextCase{path_without_parent("C:\\"), "Path doesn't have a parent: C:\\"},
        TextCase{item_list_failed("C:\\x"), "Failed to convert path 'C:\\x' to ITEMIDLIST"},
        TextCase{os_error("No such file or directory", 2),
                 "No such file or directory (os error 2)"},
        TextCase{os_error("The system cannot find the file specified.", 2),
                 "The system cannot find the file specified. (os error 2)"},
        TextCase{os_error("Access is denied.", 5), "Access is denied. (os error 5)"}),
    ::testing_support::case_names([](const TextCase& c) { return c.text; }));

} // namespace
} // namespace pelmarin::opener
