#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oriel {

// What the shell learns of something dropped on a window: the files (local paths) and the
// addresses, in the order given, and where in the window's page it landed. Kept in one place
// so that an event for pages can report it.
struct Drop {
    std::vector<std::string> paths;
    std::vector<std::string> addresses;
    double x = 0;
    double y = 0;
};

// The last drop of a window, and whether a navigation is the engine's own answer to it: an
// engine left alone loads a dropped file or link in place of the page, which loses what the
// user had there.
class DropTracker {
  public:
    explicit DropTracker(std::chrono::milliseconds window = std::chrono::seconds(2))
        : window_(window) {}

    void dropped(Drop drop, std::chrono::milliseconds now) {
        last_ = std::move(drop);
        at_ = now;
    }

    const std::optional<Drop>& last() const { return last_; }

    // Whether a navigation to `address` at `now` comes from the last drop: it goes to one of
    // the dropped addresses shortly after the drop.
    bool is_drop_navigation(std::string_view address, std::chrono::milliseconds now) const {
        if (!last_ || now - at_ > window_)
            return false;
        for (const std::string& dropped : last_->addresses)
            if (dropped == address)
                return true;
        return false;
    }

  private:
    std::chrono::milliseconds window_;
    std::optional<Drop> last_;
    std::chrono::milliseconds at_{0};
};

} // namespace oriel
