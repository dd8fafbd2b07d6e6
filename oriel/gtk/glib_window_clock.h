#pragma once

#include "oriel/core/window_clock.h"

#include <set>

namespace oriel::gtk {

class GtkBackend;

// The clock and timers of the GLib main loop, for a window's behaviour. A timer's call runs
// guarded, as every call from the loop does; the timers still pending when the clock goes are
// removed with it.
class GlibWindowClock final : public WindowClock {
  public:
    explicit GlibWindowClock(GtkBackend& backend) : backend_(backend) {}
    ~GlibWindowClock() override;
    GlibWindowClock(const GlibWindowClock&) = delete;
    GlibWindowClock& operator=(const GlibWindowClock&) = delete;

    std::chrono::milliseconds now() const override;
    Timer start(std::chrono::milliseconds delay, std::function<void()> fire) override;
    void cancel(Timer timer) override;

  private:
    GtkBackend& backend_;
    // The loop's sources of the timers that have neither fired nor been cancelled.
    std::set<Timer> pending_;
};

} // namespace oriel::gtk
