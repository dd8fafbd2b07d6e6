#include "oriel/win32/win32_window_clock.h"

#include "oriel/win32/win32_backend.h"

#include <algorithm>
#include <map>
#include <utility>
#include <windows.h>

namespace oriel::win32 {

namespace {

struct Call {
    Win32Backend* backend;
    std::set<WindowClock::Timer>* pending;
    std::function<void()> fire;
};

// The thread's timers without a window, by the identifier the system gave each.
std::map<UINT_PTR, Call>& calls() {
    static std::map<UINT_PTR, Call> all;
    return all;
}

void CALLBACK fire(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    const auto found = calls().find(id);
    if (found == calls().end())
        return;
    Call call = std::move(found->second);
    calls().erase(found);
    // Forgotten before the call, which may take the clock with its window.
    call.pending->erase(id);
    call.backend->guarded([&] { call.fire(); });
}

} // namespace

Win32WindowClock::~Win32WindowClock() {
    for (const Timer timer : std::exchange(pending_, {})) {
        KillTimer(nullptr, static_cast<UINT_PTR>(timer));
        calls().erase(static_cast<UINT_PTR>(timer));
    }
}

std::chrono::milliseconds Win32WindowClock::now() const {
    return std::chrono::milliseconds(GetTickCount64());
}

WindowClock::Timer Win32WindowClock::start(std::chrono::milliseconds delay,
                                           std::function<void()> fire_once) {
    const UINT_PTR id = SetTimer(
        nullptr, 0, static_cast<UINT>(std::clamp<long long>(delay.count(), 1, 0x7FFFFFFF)), &fire);
    if (!id)
        return 0;
    calls()[id] = Call{&backend_, &pending_, std::move(fire_once)};
    pending_.insert(id);
    return id;
}

void Win32WindowClock::cancel(Timer timer) {
    if (!pending_.erase(timer))
        return;
    KillTimer(nullptr, static_cast<UINT_PTR>(timer));
    calls().erase(static_cast<UINT_PTR>(timer));
}

} // namespace oriel::win32
