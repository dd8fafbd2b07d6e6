#pragma once

#include "oriel/core/window_clock.h"

#include <set>

namespace oriel::win32 {

class Win32Backend;

// The clock and timers of the thread's message loop, for a window's behaviour. A timer's call
// runs guarded, as every call from the loop does; the timers still pending when the clock goes
// are killed with it.
class Win32WindowClock final : public WindowClock {
  public:
    explicit Win32WindowClock(Win32Backend& backend) : backend_(backend) {}
    ~Win32WindowClock() override;
    Win32WindowClock(const Win32WindowClock&) = delete;
    Win32WindowClock& operator=(const Win32WindowClock&) = delete;

    std::chrono::milliseconds now() const override;
    Timer start(std::chrono::milliseconds delay, std::function<void()> fire) override;
    void cancel(Timer timer) override;

  private:
    Win32Backend& backend_;
    std::set<Timer> pending_;
};

} // namespace oriel::win32
