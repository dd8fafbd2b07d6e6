#include "startup/env_file.h"
#include "startup/memory_environment.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pelmarin {
namespace {

using namespace std::string_literals;
using Variables = MemoryEnvironment::Variables;

enum class Outcome { loaded, malformed, io };

struct GrammarCase {
    std::string name;
    std::string text;
    // The environment before the load and all of it after: a row shows both what a line sets
    // and that nothing else was touched.
    Variables before;
    Variables after;
    Outcome outcome = Outcome::loaded;
};

std::ostream& operator<<(std::ostream& stream, const GrammarCase& grammar_case) {
    return stream << grammar_case.name;
}

std::string repeated(std::string_view piece, std::size_t count) {
    std::string text;
    for (std::size_t index = 0; index < count; ++index) {
        text += piece;
    }
    return text;
}

// Each line doubles the one before it, so the values outgrow any limit within a few lines.
GrammarCase doubling_references() {
    GrammarCase grammar_case{"doubling_references_stop_at_the_value_limit", "A0=xx\n", {}, {}};
    grammar_case.after["A0"] = "xx";
    std::string value = "xx";
    for (int index = 1; index < 64; ++index) {
        const std::string name = "A" + std::to_string(index);
        const std::string previous = "A" + std::to_string(index - 1);
        grammar_case.text += name + "=$" + previous + "${" + previous + "}\n";
        if (value.size() <= max_env_value_size) {
            value += value;
        }
        if (value.size() <= max_env_value_size) {
            grammar_case.after[name] = value;
        }
    }
    grammar_case.text += "Z=1\n";
    grammar_case.after["Z"] = "1";
    return grammar_case;
}

std::vector<GrammarCase> grammar_cases() {
    const std::string longest(max_env_value_size, 'x');
    const std::string thousand(1000, 'y');
    return {
        // Which assignment wins.
        {"later_assignment_does_not_override", "A=1\nA=2\n", {}, {{"A", "1"}}},
        {"inherited_value_wins", "A=file\n", {{"A", "inherited"}}, {{"A", "inherited"}}},
        {"inherited_empty_value_wins", "A=file\n", {{"A", ""}}, {{"A", ""}}},
        {"inherited_value_that_is_not_utf8_is_replaced",
         "A=file\n",
         {{"A", "\xff"}},
         {{"A", "file"}}},
        {"empty_file", "", {}, {}},
        {"blank_lines_only", "\n\n  \n\t\t\n", {}, {}},

        // Empty values and comments after the "=".
        {"nothing_after_equals", "A=\n", {}, {{"A", ""}}},
        {"blanks_after_equals", "A=   \n", {}, {{"A", ""}}},
        {"comment_after_equals", "A=  # note\n", {}, {{"A", ""}}},
        {"hash_right_after_equals", "A=#x\n", {}, {{"A", ""}}},
        {"hash_inside_value_is_text", "A=x#y\n", {}, {{"A", "x#y"}}},
        {"hash_after_blank_starts_comment", "A=x #y\n", {}, {{"A", "x"}}},

        // Names and the export prefix.
        {"export_prefix_with_leading_blanks", "  export A=1\n", {}, {{"A", "1"}}},
        {"export_prefix_with_many_blanks", "export \t A  =  1\n", {}, {{"A", "1"}}},
        {"export_as_a_name", "export=1\n", {}, {{"export", "1"}}},
        {"export_alone_is_malformed", "export\n", {}, {}, Outcome::malformed},
        {"export_without_equals_is_malformed", "export A\n", {}, {}, Outcome::malformed},
        {"export_with_two_names_is_malformed", "export A B=1\n", {}, {}, Outcome::malformed},
        {"name_starting_with_digit_is_malformed", "1A=x\n", {}, {}, Outcome::malformed},
        {"name_with_dash_is_malformed", "A-B=x\n", {}, {}, Outcome::malformed},
        {"name_without_equals_is_malformed", "A x\n", {}, {}, Outcome::malformed},
        {"name_with_non_ascii_letter_is_malformed", "\xC3\x89=1\n", {}, {}, Outcome::malformed},
        {"name_with_underscores_dots_and_digits", "_A.b_2=1\n", {}, {{"_A.b_2", "1"}}},
        {"unicode_white_space_around_name",
         "\xE3\x80\x80"
         "A\xC2\xA0=\xE2\x80\x83"
         "1\n",
         {},
         {{"A", "1"}}},

        // Blanks in values.
        {"blanks_around_equals", "A = 1\n", {}, {{"A", "1"}}},
        {"blank_inside_value_is_malformed_and_stops_the_load",
         "A=1 2\nB=2\n",
         {},
         {},
         Outcome::malformed},
        {"tab_inside_value_is_malformed", "A=1\t2\n", {}, {}, Outcome::malformed},
        {"escaped_blank_is_kept", "A=1\\ 2\n", {}, {{"A", "1 2"}}},
        {"other_white_space_is_text",
         "A=1\xC2\xA0"
         "2\n",
         {},
         {{"A", "1\xC2\xA0"
                "2"}}},

        // Quotes and escapes.
        {"single_quotes_are_literal",
         "A='x $B \\n'\n",
         {{"B", "b"}},
         {{"A", "x $B \\n"}, {"B", "b"}}},
        {"single_quote_cannot_be_escaped", "A='x\\'y'\n", {}, {}, Outcome::malformed},
        {"double_quoted_newline_escape", "A=\"a\\nb\"\n", {}, {{"A", "a\nb"}}},
        {"double_quoted_unknown_escape_is_malformed", "A=\"a\\tb\"\n", {}, {}, Outcome::malformed},
        {"double_quoted_escapes", "A=\"\\\\ \\' \\\" \\$\"\n", {}, {{"A", "\\ ' \" $"}}},
        {"double_quoted_blank_is_kept", "A=\"1 2\"\n", {}, {{"A", "1 2"}}},
        {"unquoted_escapes", "A=\\'\\\"\\$\\\\\\n\n", {}, {{"A", "'\"$\\\n"}}},
        {"unquoted_unknown_escape_is_malformed", "A=\\q\n", {}, {}, Outcome::malformed},
        {"double_quoted_value_over_lines", "A=\"x\ny\"\nB=2\n", {}, {{"A", "x\ny"}, {"B", "2"}}},
        {"single_quoted_value_over_lines",
         "A='x\n\n #y'\nB=2\n",
         {},
         {{"A", "x\n\n #y"}, {"B", "2"}}},
        {"crlf_inside_quotes_is_kept",
         "A=\"x\r\ny\"\r\nB=2\r\n",
         {},
         {{"A", "x\r\ny"}, {"B", "2"}}},
        {"quoted_and_unquoted_pieces_join", "A=ab'c d'\"e\"f\n", {}, {{"A", "abc def"}}},
        {"unclosed_double_quote_at_end_of_file",
         "A=1\nB=\"x\nC=2\n",
         {},
         {{"A", "1"}},
         Outcome::malformed},
        {"unclosed_single_quote_at_end_of_file", "A='x", {}, {}, Outcome::malformed},

        // References to other variables.
        {"braced_reference", "B=x\nA=${B}y\n", {}, {{"A", "xy"}, {"B", "x"}}},
        {"plain_reference_runs_over_letters", "B=x\nA=$By\n", {}, {{"A", ""}, {"B", "x"}}},
        {"plain_reference_runs_over_letters_to_inherited",
         "B=x\nA=$By\n",
         {{"By", "i"}},
         {{"A", "i"}, {"B", "x"}, {"By", "i"}}},
        {"underscore_ends_plain_reference", "B=x\nA=$B_y\n", {}, {{"A", "x_y"}, {"B", "x"}}},
        {"braced_reference_takes_underscore",
         "B=x\nB_y=z\nA=${B_y}\n",
         {},
         {{"A", "z"}, {"B", "x"}, {"B_y", "z"}}},
        {"braced_reference_to_unknown_name", "B=x\nA=${B_y}\n", {}, {{"A", ""}, {"B", "x"}}},
        {"braced_reference_takes_any_character",
         "A=${B-x}\n",
         {{"B-x", "v"}},
         {{"A", "v"}, {"B-x", "v"}}},
        {"blank_after_reference_is_text", "B=x\nA=$B y\n", {}, {{"A", "x y"}, {"B", "x"}}},
        {"blank_after_reference_stays_before_a_comment",
         "B=x\nA=$B  #c\n",
         {},
         {{"A", "x "}, {"B", "x"}}},
        {"backslash_after_reference_is_text", "B=x\nA=$B\\n\n", {}, {{"A", "x\\n"}, {"B", "x"}}},
        {"reference_to_unknown_name", "A=[$NOPE]\n", {}, {{"A", "[]"}}},
        {"reference_to_later_line_is_empty", "A=$B\nB=x\n", {}, {{"A", ""}, {"B", "x"}}},
        {"double_quote_after_reference_is_text_so_quote_stays_open",
         "B=x\nA=\"$B\"\nC=1\n",
         {},
         {{"B", "x"}},
         Outcome::malformed},
        {"braced_reference_in_double_quotes", "B=x\nA=\"${B}\"\n", {}, {{"A", "x"}, {"B", "x"}}},
        {"trailing_dollar_vanishes", "A=5$\n", {}, {{"A", "5"}}},
        {"escaped_dollar_is_kept", "A=5\\$\n", {}, {{"A", "5$"}}},
        {"dollar_before_other_character", "A=$-x\n", {}, {{"A", "-x"}}},
        {"dollar_before_blank", "A=$ x\n", {}, {{"A", " x"}}},
        {"dollar_after_reference_starts_another", "B=x\nA=$$B$B\n", {}, {{"A", "xx"}, {"B", "x"}}},
        {"empty_braces_add_nothing", "A=a${}b\n", {}, {{"A", "ab"}}},
        {"unclosed_brace_is_malformed", "A=${B\nC=1\n", {}, {}, Outcome::malformed},
        {"inherited_value_wins_in_references",
         "B=file\nA=$B\n",
         {{"B", "inherited"}},
         {{"A", "inherited"}, {"B", "inherited"}}},
        {"first_assignment_wins_in_references", "B=1\nB=2\nA=$B\n", {}, {{"A", "1"}, {"B", "1"}}},
        {"inherited_value_that_is_not_utf8_is_not_used",
         "A=[$B]\n",
         {{"B", "\xff"}},
         {{"A", "[]"}, {"B", "\xff"}}},
        {"unicode_letters_and_numbers_continue_a_reference",
         // B, e with acute (Alphabetic), Arabic-Indic three (Nd), Roman numeral twelve (Nl),
         // superscript two (No).
         "A=$B\xC3\xA9\xD9\xA3\xE2\x85\xAB\xC2\xB2.\n",
         {{"B\xC3\xA9\xD9\xA3\xE2\x85\xAB\xC2\xB2", "u"}},
         {{"A", "u."}, {"B\xC3\xA9\xD9\xA3\xE2\x85\xAB\xC2\xB2", "u"}}},

        // Backslashes at the end of a line.
        {"backslash_before_line_break_does_not_continue",
         "A=x\\\nB=1\n",
         {},
         {{"A", "x"}, {"B", "1"}}},
        {"backslash_at_end_of_file_is_malformed", "A=x\\", {}, {}, Outcome::malformed},
        {"backslash_before_trailing_blank_vanishes", "A=x\\ ", {}, {{"A", "x"}}},

        // The byte-order mark.
        {"byte_order_mark_is_skipped",
         "\xEF\xBB\xBF"
         "A=1\n",
         {},
         {{"A", "1"}}},
        {"byte_order_mark_before_comment", "\xEF\xBB\xBF# it's\nA=1\n", {}, {{"A", "1"}}},
        {"byte_order_mark_alone", "\xEF\xBB\xBF", {}, {}},
        {"second_byte_order_mark_is_text",
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "A=1\n",
         {},
         {},
         Outcome::malformed},
        {"byte_order_mark_on_a_later_line_is_text",
         "A=1\n\xEF\xBB\xBF"
         "B=2\n",
         {},
         {{"A", "1"}},
         Outcome::malformed},

        // Blanks at the very end of the file.
        {"one_trailing_blank_at_end_of_file_is_malformed", "A=1 ", {}, {}, Outcome::malformed},
        {"three_trailing_blanks_at_end_of_file_are_malformed",
         "A=1   ",
         {},
         {},
         Outcome::malformed},
        {"blanks_only_after_equals_at_end_of_file_are_malformed",
         "A=   ",
         {},
         {},
         Outcome::malformed},
        {"trailing_tab_at_end_of_file_is_malformed", "A=1\t", {}, {}, Outcome::malformed},
        {"trailing_ideographic_space_at_end_of_file_is_malformed",
         "A=1\xE3\x80\x80",
         {},
         {},
         Outcome::malformed},
        {"two_trailing_blanks_at_end_of_file", "A=1  ", {}, {{"A", "1"}}},
        {"trailing_blank_and_line_break", "A=1 \n", {}, {{"A", "1"}}},
        {"no_line_break_at_end_of_file", "A=1\nB=2", {}, {{"A", "1"}, {"B", "2"}}},
        {"carriage_return_at_end_of_file", "A=1\r", {}, {{"A", "1"}}},

        // Comments.
        {"comment_lines", "# one\n  \t# two\nA=1\n", {}, {{"A", "1"}}},
        {"quote_in_comment_line_is_ignored", "# it's\nA=1\n", {}, {{"A", "1"}}},
        {"comment_after_odd_blanks_ends_the_line",
         "A=1 # it's\nB=2\n",
         {},
         {{"A", "1"}, {"B", "2"}}},
        {"comment_after_even_blanks_opens_quote_until_it_closes",
         "A=1  # it's\nB=2\n'\nC=3\n",
         {},
         {{"A", "1"}, {"C", "3"}}},
        {"comment_after_even_blanks_with_quote_never_closed",
         "A=1  # it's\nB=2\n",
         {},
         {},
         Outcome::malformed},

        // Line ends.
        {"crlf_line_ends", "A=1\r\nB='x'\r\n", {}, {{"A", "1"}, {"B", "x"}}},
        {"blank_before_crlf", "A=1 \r\n", {}, {{"A", "1"}}},

        // Text that is not UTF-8 ends the load before its line.
        {"invalid_byte_stops_before_its_line", "A=1\nB=\xff\nC=3\n", {}, {{"A", "1"}}, Outcome::io},
        {"invalid_byte_inside_quoted_value_over_lines",
         "A=1\nB=\"x\n\xff\"\nC=3\n",
         {},
         {{"A", "1"}},
         Outcome::io},
        {"invalid_byte_in_comment", "# \xff\nA=1\n", {}, {}, Outcome::io},
        {"encoded_surrogate_is_invalid", "A=\xED\xA0\x80\n", {}, {}, Outcome::io},
        {"overlong_form_is_invalid", "A=\xC0\xAF\n", {}, {}, Outcome::io},
        {"truncated_sequence_is_invalid", "A=\xE2\x82", {}, {}, Outcome::io},
        {"code_point_above_unicode_is_invalid", "A=\xF4\x90\x80\x80\n", {}, {}, Outcome::io},

        // A malformed line ends the load; what came before stays.
        {"malformed_line_keeps_earlier_and_drops_later_lines",
         "A=1\nB C\nD=4\n",
         {},
         {{"A", "1"}},
         Outcome::malformed},

        // Values that the environment cannot take are skipped one by one.
        {"value_with_nul_is_skipped", "A=x\0y\nB=2\n"s, {}, {{"B", "2"}}},
        {"reference_to_value_with_nul_is_skipped", "A=x\0y\nC=[$A]\nD=1\n"s, {}, {{"D", "1"}}},
        {"longest_value_is_set", "A=" + longest + "\n", {}, {{"A", longest}}},
        {"too_long_value_is_skipped", "A=" + longest + "x\nB=2\n", {}, {{"B", "2"}}},
        {"references_past_the_limit_are_skipped",
         "A=" + thousand + "\nB=" + repeated("$A", 40) + "\nC=${B}\nD=$A\n",
         {},
         {{"A", thousand}, {"D", thousand}}},
        doubling_references(),
    };
}

class GrammarTest : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(GrammarTest, applies_what_the_file_says) {
    const GrammarCase& grammar_case = GetParam();
    MemoryEnvironment environment(grammar_case.before);

    const auto result = parse_env_text(grammar_case.text, environment);

    switch (grammar_case.outcome) {
    case Outcome::loaded:
        EXPECT_TRUE(result.has_value()) << result.error().line;
        break;
    case Outcome::malformed:
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, EnvFileErrorKind::malformed_line);
        break;
    case Outcome::io:
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, EnvFileErrorKind::io);
        break;
    }
    EXPECT_EQ(environment.variables(), grammar_case.after);
}

INSTANTIATE_TEST_SUITE_P(EnvFile, GrammarTest, ::testing::ValuesIn(grammar_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(EnvFileErrors, malformed_line_carries_the_logical_line_and_where_it_failed) {
    struct Row {
        std::string text;
        std::string line;
        std::size_t position;
    };
    const std::vector<Row> rows = {
        {"A=1\nB C\n", "B C", 2},
        {"A=1 2\n", "A=1 2", 4},
        {"A=\"x\ny", "A=\"x\ny", 6},
        {"A=x \\q # cut\n", "A=x \\q ", 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        MemoryEnvironment environment;
        const auto result = parse_env_text(row.text, environment);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, EnvFileErrorKind::malformed_line);
        EXPECT_EQ(result.error().line, row.line);
        EXPECT_EQ(result.error().position, row.position);
    }
}

} // namespace
} // namespace pelmarin
