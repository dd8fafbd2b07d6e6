#pragma once

#include "oriel/core/window_clock.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <utility>

namespace testing_support {

// A clock that moves only when a test moves it. Timers fire in the order of their due times
// (and of their starts, for the same time), each with the clock standing at its due time, so
// a timer started by another timer's call fires within the same advance when it is due by its
// end.
class FakeWindowClock final : public oriel::WindowClock {
  public:
    std::chrono::milliseconds now() const override { return now_; }

    Timer start(std::chrono::milliseconds delay, std::function<void()> fire) override {
        const Timer timer = ++last_;
        due_.emplace(Key{now_ + std::max(delay, std::chrono::milliseconds(0)), timer},
                     std::move(fire));
        return timer;
    }

    void cancel(Timer timer) override {
        for (auto it = due_.begin(); it != due_.end(); ++it)
            if (it->first.timer == timer)
                return void(due_.erase(it));
    }

    // Moves the clock on by `by`, firing every timer that comes due meanwhile.
    void advance(std::chrono::milliseconds by) {
        const std::chrono::milliseconds until = now_ + by;
        while (!due_.empty() && due_.begin()->first.at <= until) {
            auto first = due_.begin();
            now_ = first->first.at;
            std::function<void()> fire = std::move(first->second);
            due_.erase(first);
            fire();
        }
        now_ = until;
    }
    void advance(long milliseconds) { advance(std::chrono::milliseconds(milliseconds)); }

    // Timers started and neither fired nor cancelled.
    std::size_t pending() const { return due_.size(); }
    // How long until the next timer fires; zero when none is pending.
    std::chrono::milliseconds next_due() const {
        return due_.empty() ? std::chrono::milliseconds(0) : due_.begin()->first.at - now_;
    }

  private:
    struct Key {
        std::chrono::milliseconds at;
        Timer timer;
        bool operator<(const Key& other) const {
            return at != other.at ? at < other.at : timer < other.timer;
        }
    };
    std::chrono::milliseconds now_{0};
    Timer last_ = 0;
    std::map<Key, std::function<void()>> due_;
};

} // namespace testing_support
