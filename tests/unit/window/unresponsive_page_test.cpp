// When the user is asked about a page that keeps being reported unresponsive: each case is the
// times of the reports and of the user's answers, and the reports that ask.
#include "oriel/core/unresponsive_page.h"
#include "support/fake_window_clock.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace oriel {
namespace {

using namespace std::chrono_literals;

struct Step {
    enum class Kind { report, wait, recover } kind;
    long at;
};

struct Case {
    std::string name;
    std::vector<Step> steps;
    // The times of the reports that ask the user.
    std::vector<long> asked;
};

constexpr auto report = Step::Kind::report;
constexpr auto wait = Step::Kind::wait;
constexpr auto recover = Step::Kind::recover;

class UnresponsivePageTest : public testing::TestWithParam<Case> {};

TEST_P(UnresponsivePageTest, asks_only_once_the_reports_have_gone_on_for_the_patience) {
    testing_support::FakeWindowClock clock;
    UnresponsivePage page(15000ms);
    std::vector<long> asked;
    for (const Step& step : GetParam().steps) {
        clock.advance(std::chrono::milliseconds(step.at) - clock.now());
        if (step.kind == report && page.reported(clock.now()))
            asked.push_back(step.at);
        else if (step.kind == wait)
            page.waited(clock.now());
        else if (step.kind == recover)
            page.recovered();
    }
    EXPECT_EQ(asked, GetParam().asked);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnresponsivePageTest,
    testing::Values(
        // The runtime's reports every five seconds.
        Case{"a_short_hang_asks_nothing", {{report, 0}, {report, 5000}, {report, 10000}}, {}},
        Case{"a_long_hang_asks_once_at_the_patience",
             {{report, 0}, {report, 5000}, {report, 10000}, {report, 15000}, {report, 20000}},
             {15000}},
        Case{"waiting_gives_another_whole_patience",
             {{report, 0},
              {report, 15000},
              {wait, 17000},
              {report, 20000},
              {report, 30000},
              {report, 35000}},
             {15000, 35000}},
        Case{"reports_after_a_quiet_spell_begin_a_new_hang",
             {{report, 0}, {report, 10000}, {report, 40000}, {report, 50000}, {report, 55000}},
             {55000}},
        Case{"a_page_that_recovered_starts_again",
             {{report, 0}, {report, 10000}, {recover, 12000}, {report, 14000}, {report, 25000}},
             {}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
} // namespace oriel
