#pragma once

#include <chrono>

namespace oriel {

// When to ask the user about a page that has stopped answering. An engine reports such a page
// again and again while it stays busy (every few seconds), and a page that is only busy for a
// moment must not lose what the user has in it: nothing is reloaded on a report. Once the
// reports have gone on for `patience`, the user is asked, as a browser asks, whether to wait
// or to reload; waiting gives the page another whole patience before the next question.
class UnresponsivePage {
  public:
    explicit UnresponsivePage(std::chrono::milliseconds patience) : patience_(patience) {}

    // The engine reported the page unresponsive at `now`; true when the user is to be asked
    // now. No question comes while one is open.
    bool reported(std::chrono::milliseconds now) {
        if (asking_)
            return false;
        // Reports that stopped for longer than the patience were of a hang that ended.
        if (!hanging_ || now - last_ > patience_)
            since_ = now;
        hanging_ = true;
        last_ = now;
        if (now - since_ < patience_)
            return false;
        asking_ = true;
        return true;
    }

    // The user chose to wait, at `now`.
    void waited(std::chrono::milliseconds now) {
        asking_ = false;
        hanging_ = true;
        since_ = now;
        last_ = now;
    }

    // The page answers again, or another document took its place.
    void recovered() {
        asking_ = false;
        hanging_ = false;
    }

    bool asking() const { return asking_; }

  private:
    std::chrono::milliseconds patience_;
    // Reports are coming, since `since_`, the last one at `last_`.
    bool hanging_ = false;
    std::chrono::milliseconds since_{0};
    std::chrono::milliseconds last_{0};
    bool asking_ = false;
};

} // namespace oriel
