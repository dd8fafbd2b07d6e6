#include "lib/setup_hook.h"

#include <cctype>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct ScriptCase {
    std::string label;
    std::string address;
    // What stands between the quotes of the script's literal.
    std::string literal;
};

std::vector<ScriptCase> script_cases() {
    return {
        {"plain address", "http://localhost:3000", "http://localhost:3000"},
        {"empty address gives an empty literal", "", ""},
        {"backslash doubled", R"(C:\app\index.html)", R"(C:\\app\\index.html)"},
        {"single quote escaped", "http://x/?q='1'", R"(http://x/?q=\'1\')"},
        {"quote after backslash: each escaped on its own", R"(\')", R"(\\\')"},
        {"line feed", "a\nb", R"(a\nb)"},
        {"carriage return", "a\rb", R"(a\rb)"},
        {"line separator",
         "a\xE2\x80\xA8"
         "b",
         R"(a\u2028b)"},
        {"paragraph separator",
         "a\xE2\x80\xA9"
         "b",
         R"(a\u2029b)"},
        {"separator as the last character", "a\xE2\x80\xA8", R"(a\u2028)"},
        {"separators back to back", "\xE2\x80\xA8\xE2\x80\xA9", R"(\u2028\u2029)"},
        {"partial sequence at the end left alone", "a\xE2\x80", "a\xE2\x80"},
        {"lone lead byte left alone", "\xE2", "\xE2"},
        {"neighbouring character U+2027 unchanged", "\xE2\x80\xA7", "\xE2\x80\xA7"},
        {"other punctuation unchanged", "http://h/a\"b`c${d}<e>\t f", "http://h/a\"b`c${d}<e>\t f"},
        {"other non-ASCII unchanged", "http://h/\xC3\xA9\xF0\x9F\x91\x8B",
         "http://h/\xC3\xA9\xF0\x9F\x91\x8B"},
        {"not a web address, used all the same", "not a url at all", "not a url at all"},
        {"relative path", "/app", "/app"},
    };
}

void PrintTo(const ScriptCase& c, std::ostream* out) {
    *out << c.label;
}

class NavigationScript : public testing::TestWithParam<ScriptCase> {};

TEST_P(NavigationScript, writes_the_address_as_a_single_quoted_literal) {
    const ScriptCase& c = GetParam();
    EXPECT_EQ(pelmarin::navigation_script(c.address),
              "window.location.href = '" + c.literal + "';");
}

INSTANTIATE_TEST_SUITE_P(Escaping, NavigationScript, testing::ValuesIn(script_cases()),
                         [](const testing::TestParamInfo<ScriptCase>& info) {
                             std::string name;
                             for (char c : info.param.label)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

} // namespace
