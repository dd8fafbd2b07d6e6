#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace oriel {

// Remembers when a window's page process ended abnormally, so that a page that brings its
// process down every time it loads shows the error page instead of reloading in a loop.
class CrashHistory {
  public:
    explicit CrashHistory(std::size_t limit = 3,
                          std::chrono::milliseconds window = std::chrono::seconds(60))
        : limit_(limit), window_(window) {}

    // Records a crash at `now` (any steady clock) and says whether the window has now seen
    // more than `limit` crashes within the last `window`.
    bool record(std::chrono::milliseconds now) {
        times_.push_back(now);
        while (!times_.empty() && now - times_.front() >= window_)
            times_.pop_front();
        return times_.size() > limit_;
    }

    // Forgets the crashes, after the user asked for the page again.
    void clear() { times_.clear(); }

  private:
    std::size_t limit_;
    std::chrono::milliseconds window_;
    std::deque<std::chrono::milliseconds> times_;
};

} // namespace oriel
