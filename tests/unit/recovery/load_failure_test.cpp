#include "oriel/core/load_failure.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>

namespace oriel {
namespace {

using std::chrono::milliseconds;

TEST(LoadFailure, each_kind_is_retried_shown_at_once_or_left_as_it_is) {
    const struct {
        LoadProblem problem;
        bool unreachable;
        // Trying again cannot mend it, so the shell's error page comes at once.
        bool error_page_at_once = false;
    } rows[] = {
        {LoadProblem::refused, true},
        {LoadProblem::unreachable, true},
        {LoadProblem::reset, true},
        {LoadProblem::timed_out, true},
        {LoadProblem::closed_before_headers, true},
        {LoadProblem::empty_server_error, true},
        {LoadProblem::name_not_resolved, true},
        {LoadProblem::engine_lost, true},
        {LoadProblem::cut_off, true},
        {LoadProblem::unknown_scheme, false, true},
        {LoadProblem::invalid_address, false, true},
        {LoadProblem::no_page, false, true},
        {LoadProblem::refused_by_engine, false, true},
        {LoadProblem::cancelled, false},
        {LoadProblem::other, false, true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(counts_as_unreachable(row.problem), row.unreachable)
            << static_cast<int>(row.problem);
        EXPECT_EQ(shows_error_page_at_once(row.problem), row.error_page_at_once)
            << static_cast<int>(row.problem);
        EXPECT_FALSE(plain_reason(row.problem).empty());
    }
}

TEST(LoadFailure, retry_after_is_read_in_seconds_within_its_bounds) {
    using std::chrono::milliseconds;
    const milliseconds longest{300000};
    const struct {
        const char* value;
        std::optional<milliseconds> wait;
    } rows[] = {
        {"7", milliseconds{7000}},
        {" 12 ", milliseconds{12000}},
        {"0", milliseconds{1000}},     // not a loop without rest
        {"86400", longest},            // not a day
        {"99999999999", std::nullopt}, // no number that large is meant
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt}, // a date: the quiet schedule serves
    };
    for (const auto& row : rows)
        EXPECT_EQ(retry_after(row.value, longest), row.wait) << row.value;
}

TEST(LoadFailure, only_502_and_503_say_the_app_is_not_there_yet) {
    for (const unsigned status : {500u, 501u, 504u, 404u, 200u})
        EXPECT_FALSE(is_temporary_unavailability(status)) << status;
    for (const unsigned status : {502u, 503u})
        EXPECT_TRUE(is_temporary_unavailability(status)) << status;
}

TEST(LoadFailure, only_a_bodiless_server_error_counts_as_failed) {
    const struct {
        unsigned status;
        std::optional<std::uint64_t> length;
        bool failed;
    } rows[] = {
        {500, 0, true},
        {503, 0, true},
        {599, 0, true},
        {500, 12, false},           // a page that explains the error is shown as it is
        {500, std::nullopt, false}, // a body of unknown length may hold such a page
        {404, 0, false},
        {200, 0, false},
        {204, 0, false},
        {600, 0, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(is_empty_server_error(row.status, row.length), row.failed) << row.status;
}

TEST(LoadFailure, an_answer_without_a_page_says_what_it_holds) {
    const struct {
        const char* name;
        unsigned status;
        const char* type;
        bool shown;
        bool attachment;
        std::optional<std::string> words;
    } rows[] = {
        {"page", 200, "text/html", true, false, std::nullopt},
        {"error_page", 404, "text/html", true, false, std::nullopt},
        {"no_content", 204, "text/html", true, false,
         "The server answered with status 204 and nothing to show."},
        {"reset_content", 205, "", false, false,
         "The server answered with status 205 and nothing to show."},
        {"download", 200, "application/zip", false, true,
         "The server sent a file to download (application/zip) instead of a page."},
        {"shown_type_as_download", 200, "text/html", true, true,
         "The server sent a file to download (text/html) instead of a page."},
        {"unshown_type", 200, "application/x-thing", false, false,
         "The server sent application/x-thing, which the window cannot show."},
        {"no_type", 200, "", false, false,
         "The server sent no type, which the window cannot show."},
    };
    for (const auto& row : rows)
        EXPECT_EQ(answer_without_page(row.status, row.type, row.shown, row.attachment), row.words)
            << row.name;
}

TEST(LoadFailure, retries_back_off_to_two_seconds_until_thirty_have_passed) {
    const struct {
        unsigned attempt;
        long elapsed;
        bool shown;
        RetryStep::Kind kind;
        long delay;
    } rows[] = {
        {0, 0, false, RetryStep::Kind::retry, 250},
        {1, 250, false, RetryStep::Kind::retry, 500},
        {2, 750, false, RetryStep::Kind::retry, 1000},
        {3, 1750, false, RetryStep::Kind::retry, 2000},
        {4, 3750, false, RetryStep::Kind::retry, 2000},
        {40, 20000, false, RetryStep::Kind::retry, 2000},
        // The last quick retry lands on the thirty seconds.
        {20, 29500, false, RetryStep::Kind::retry, 500},
        {21, 30000, false, RetryStep::Kind::show_error_page, 0},
        {22, 45000, false, RetryStep::Kind::show_error_page, 0},
        // Behind the error page, quiet retries every three seconds, for ever.
        {0, 31000, true, RetryStep::Kind::retry, 3000},
        {500, 3600000, true, RetryStep::Kind::retry, 3000},
    };
    for (const auto& row : rows) {
        RetryStep step = next_retry(row.attempt, milliseconds(row.elapsed), row.shown);
        EXPECT_EQ(step.kind, row.kind) << row.attempt << " at " << row.elapsed;
        EXPECT_EQ(step.delay, milliseconds(row.delay)) << row.attempt << " at " << row.elapsed;
    }
}

TEST(LoadFailure, a_whole_quick_schedule_ends_in_the_error_page_near_thirty_seconds) {
    milliseconds elapsed{0};
    unsigned attempt = 0;
    for (;; ++attempt) {
        RetryStep step = next_retry(attempt, elapsed, false);
        if (step.kind == RetryStep::Kind::show_error_page)
            break;
        ASSERT_GT(step.delay, milliseconds(0));
        elapsed += step.delay;
    }
    EXPECT_EQ(elapsed, milliseconds(30000));
    EXPECT_EQ(attempt, 18u);
}

TEST(LoadFailure, patience_for_a_silent_server_doubles_with_each_request_given_up_to_four_minutes) {
    const struct {
        unsigned given_up;
        long patience;
    } rows[] = {{0, 30000},  {1, 60000},  {2, 120000},
                {3, 240000}, {4, 240000}, {4000000000u, 240000}};
    for (const auto& row : rows)
        EXPECT_EQ(answer_patience(row.given_up), milliseconds(row.patience)) << row.given_up;
    // A patience already past the cap is held to it.
    EXPECT_EQ(answer_patience(0, RetryPolicy{.answer_patience = milliseconds(500000)}),
              milliseconds(240000));
}

TEST(ErrorPage, every_text_is_escaped_and_no_text_brings_in_a_placeholder) {
    std::string page = error_page_html({"http://127.0.0.1:3000/?q=<b>&x=\"'{{REASON}}",
                                        "Refused <now>", "Could not connect: {{ACTION}}", "Retry"});
    EXPECT_NE(page.find("http://127.0.0.1:3000/?q=&lt;b&gt;&amp;x=&quot;&#39;&#123;&#123;REASON}}"),
              std::string::npos);
    EXPECT_NE(page.find("<h1 id=\"reason\">Refused &lt;now&gt;</h1>"), std::string::npos);
    EXPECT_NE(page.find("Could not connect: &#123;&#123;ACTION}}"), std::string::npos);
    EXPECT_NE(page.find(">Retry</button>"), std::string::npos);
    EXPECT_EQ(page.find("{{"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
}

TEST(ErrorPage, the_button_goes_to_the_retry_address_when_there_is_one) {
    std::string own = error_page_html({"http://[::1", "Not valid", "", "Retry"});
    EXPECT_NE(own.find("data-address=\"http://[::1\""), std::string::npos);
    std::string other = error_page_html(
        {"http://[::1", "Not valid", "", "Retry", "oriel://localhost/index.html?a=<b>"});
    EXPECT_NE(other.find("data-address=\"oriel://localhost/index.html?a=&lt;b&gt;\""),
              std::string::npos);
    EXPECT_NE(other.find("id=\"address\">http://[::1</p>"), std::string::npos);
}

TEST(ErrorPage, the_address_a_location_assignment_goes_to) {
    const struct {
        const char* label;
        std::string_view script;
        std::optional<std::string> address;
    } rows[] = {
        {"plain", "window.location.href = 'http://[::1';", "http://[::1"},
        {"empty", "window.location.href = '';", ""},
        {"escapes", "window.location.href = 'a\\\\b\\'c\\nd\\re';", "a\\b'c\nd\re"},
        {"line_ends", "window.location.href = 'a\\u2028b\\u2029';",
         "a\xE2\x80\xA8"
         "b\xE2\x80\xA9"},
        {"other_escape", "window.location.href = 'a\\u0041';", std::nullopt},
        {"quote_inside", "window.location.href = 'a'; alert('b';", std::nullopt},
        {"trailing_backslash", "window.location.href = 'a\\';", std::nullopt},
        {"other_statement", "location.reload();", std::nullopt},
        {"no_end", "window.location.href = 'a'", std::nullopt},
        {"too_short", "window.location.href = ';", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(assigned_location(row.script), row.address) << row.label;
}

TEST(ErrorPage, own_pages_fail_under_an_opaque_address_others_under_their_own) {
    const struct {
        const char* failed;
        const char* shown;
    } rows[] = {
        {"http://127.0.0.1:3000/", "http://127.0.0.1:3000/"},
        {"https://app.example/a?b#c", "https://app.example/a?b#c"},
        {"oriel://localhost/index.html", "about:blank"},
        {"ORIEL://LOCALHOST/index.html", "about:blank"},
        {"oriel://localhost", "about:blank"},
        {"oriel://localhost?x", "about:blank"},
        // Another host that only starts like the own one is not the own origin.
        {"oriel://localhost.evil/", "oriel://localhost.evil/"},
        {"oriel://localhost:8080/", "oriel://localhost:8080/"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(error_page_document_address(row.failed, "oriel://localhost"), row.shown)
            << row.failed;
}

} // namespace
} // namespace oriel
