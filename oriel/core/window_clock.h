#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

namespace oriel {

// The time and the one-shot timers a window's behaviour runs on. Each backend gives its main
// loop's; the tests give a clock that only moves when they move it, so that a schedule of
// minutes runs through in no time and every step of it can be checked.
class WindowClock {
  public:
    using Timer = std::uint64_t;

    virtual ~WindowClock() = default;
    // A steady time; only differences mean anything.
    virtual std::chrono::milliseconds now() const = 0;
    // Calls `fire` once, from the main loop, `delay` from now (at once is never during the
    // call). The handle is never 0.
    virtual Timer start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    // Forgets a timer that has not fired; a handle that has fired, or 0, is ignored.
    virtual void cancel(Timer timer) = 0;
};

// One timer of a window's behaviour: started again, it replaces its last start; it cancels
// itself when it goes, so that nothing fires on a window that is gone.
class WindowTimer {
  public:
    explicit WindowTimer(WindowClock& clock) : clock_(clock) {}
    ~WindowTimer() { cancel(); }
    WindowTimer(const WindowTimer&) = delete;
    WindowTimer& operator=(const WindowTimer&) = delete;

    void start(std::chrono::milliseconds delay, std::function<void()> fire) {
        cancel();
        timer_ = clock_.start(delay, [this, fire = std::move(fire)] {
            timer_ = 0;
            fire();
        });
    }
    void cancel() {
        if (timer_)
            clock_.cancel(std::exchange(timer_, 0));
    }
    bool running() const { return timer_ != 0; }

  private:
    WindowClock& clock_;
    WindowClock::Timer timer_ = 0;
};

} // namespace oriel
