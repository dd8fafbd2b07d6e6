#include "oriel/core/crash_history.h"

#include <gtest/gtest.h>
#include <vector>

namespace oriel {
namespace {

using std::chrono::milliseconds;

TEST(CrashHistory, more_than_three_crashes_within_a_minute_are_too_many) {
    const struct {
        const char* name;
        std::vector<long> crashes; // seconds
        std::vector<bool> too_many;
    } rows[] = {
        {"four_quick", {0, 1, 2, 3}, {false, false, false, true}},
        {"three_quick", {0, 1, 2}, {false, false, false}},
        {"spread_out", {0, 30, 61, 90, 125}, {false, false, false, false, false}},
        // The first crash of the four is exactly a minute old: it no longer counts.
        {"window_edge", {0, 20, 40, 60}, {false, false, false, false}},
        {"just_inside", {0, 20, 40, 59}, {false, false, false, true}},
        {"keeps_failing", {0, 1, 2, 3, 4}, {false, false, false, true, true}},
    };
    for (const auto& row : rows) {
        CrashHistory history;
        for (std::size_t i = 0; i < row.crashes.size(); ++i)
            EXPECT_EQ(history.record(milliseconds(row.crashes[i] * 1000)), row.too_many[i])
                << row.name << " crash " << i;
    }
}

TEST(CrashHistory, clearing_starts_the_count_again) {
    CrashHistory history;
    for (long s : {0, 1, 2})
        history.record(milliseconds(s * 1000));
    history.clear();
    EXPECT_FALSE(history.record(milliseconds(3000)));
}

} // namespace
} // namespace oriel
