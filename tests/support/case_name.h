#pragma once

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A GoogleTest case name made from a table row's text: letters and digits are kept, every
// other run of characters becomes one underscore, and the result is cut to a readable length.
inline std::string case_name_from(std::string_view text) {
    constexpr std::size_t longest = 48;
    std::string name;
    bool gap = false;
    for (const char c : text) {
        const bool kept =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!kept) {
            gap = !name.empty();
            continue;
        }
        if (gap)
            name += '_';
        gap = false;
        name += c;
        if (name.size() >= longest)
            break;
    }
    return name.empty() ? "empty" : name;
}

inline std::string case_name_from(std::u16string_view text) {
    std::string narrow;
    for (const char16_t c : text)
        narrow += c < 0x80 ? static_cast<char>(c) : '_';
    return case_name_from(narrow);
}

// A name generator for INSTANTIATE_TEST_SUITE_P that names each row by `text_of(row)`. Rows
// whose texts give the same name are told apart by "_2", "_3", ... in table order, so the
// names stay the same from run to run.
template <class TextOf> auto case_names(TextOf text_of) {
    return [text_of](const auto& info) {
        // GoogleTest asks for the names once per test of the suite; one list per table (the
        // generator's type is unique to where it is written) keeps them the same each time.
        static std::vector<std::string> names;
        static std::map<std::string, int> uses;
        if (info.index < names.size())
            return names[info.index];
        std::string name = case_name_from(text_of(info.param));
        if (const int use = ++uses[name]; use > 1)
            name += "_" + std::to_string(use);
        names.push_back(name);
        return name;
    };
}

} // namespace testing_support
