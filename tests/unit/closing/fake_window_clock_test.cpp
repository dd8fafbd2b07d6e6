#include "support/fake_window_clock.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace testing_support {
namespace {

using std::chrono::milliseconds;

TEST(FakeWindowClock, fires_due_timers_in_order_at_their_own_time) {
    FakeWindowClock clock;
    std::vector<std::string> fired;
    auto note = [&](const char* name) {
        return [&, name] {
            fired.push_back(name + std::string("@") + std::to_string(clock.now().count()));
        };
    };
    clock.start(milliseconds(30), note("late"));
    clock.start(milliseconds(10), note("first"));
    clock.start(milliseconds(10), note("second"));
    const auto cancelled = clock.start(milliseconds(20), note("cancelled"));
    // Started by a timer, and due before the advance ends.
    clock.start(milliseconds(5), [&] { clock.start(milliseconds(10), note("chained")); });
    clock.cancel(cancelled);
    clock.advance(29);
    EXPECT_EQ(fired, (std::vector<std::string>{"first@10", "second@10", "chained@15"}));
    EXPECT_EQ(clock.now(), milliseconds(29));
    EXPECT_EQ(clock.next_due(), milliseconds(1));
    clock.advance(1);
    EXPECT_EQ(fired.back(), "late@30");
    EXPECT_EQ(clock.pending(), 0u);
}

TEST(FakeWindowClock, window_timer_replaces_its_start_and_cancels_when_it_goes) {
    FakeWindowClock clock;
    int fired = 0;
    {
        oriel::WindowTimer timer(clock);
        timer.start(milliseconds(10), [&] { fired += 1; });
        timer.start(milliseconds(20), [&] { fired += 10; });
        EXPECT_EQ(clock.pending(), 1u);
        clock.advance(20);
        EXPECT_EQ(fired, 10);
        EXPECT_FALSE(timer.running());
        timer.start(milliseconds(10), [&] { fired += 100; });
    }
    clock.advance(100);
    EXPECT_EQ(fired, 10);
    EXPECT_EQ(clock.pending(), 0u);
}

} // namespace
} // namespace testing_support
