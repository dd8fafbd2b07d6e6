#pragma once

#include "oriel/core/window_clock.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace testing_support {

// A window clock that moves only when the test moves it: advance() fires every timer that
// falls due on the way, in the order of their times (and of their starts, for equal times),
// each at its own time.
class FakeWindowClock final : public oriel::WindowClock {
  public:
    std::chrono::milliseconds now() const override { return now_; }

    Timer start(std::chrono::milliseconds delay, std::function<void()> fire) override {
        const Timer timer = ++last_;
        due_.emplace(std::pair{now_ + delay, timer}, std::move(fire));
        return timer;
    }

    void cancel(Timer timer) override {
        for (auto it = due_.begin(); it != due_.end(); ++it)
            if (it->first.second == timer) {
                due_.erase(it);
                return;
            }
    }

    // Moves the time on by `delay`, firing what falls due.
    void advance(std::chrono::milliseconds delay) {
        const auto until = now_ + delay;
        while (!due_.empty() && due_.begin()->first.first <= until) {
            auto next = due_.begin();
            now_ = std::max(now_, next->first.first);
            auto fire = std::move(next->second);
            due_.erase(next);
            fire();
        }
        now_ = until;
    }

    // Fires what is due now, as the main loop's next turn would.
    void turn() { advance(std::chrono::milliseconds{0}); }

    bool idle() const { return due_.empty(); }
    // When the next timer falls due, if one is running.
    std::optional<std::chrono::milliseconds> next_due() const {
        if (due_.empty())
            return std::nullopt;
        return due_.begin()->first.first;
    }

  private:
    std::chrono::milliseconds now_{1000000};
    Timer last_ = 0;
    std::map<std::pair<std::chrono::milliseconds, Timer>, std::function<void()>> due_;
};

} // namespace testing_support
