#pragma once

#include <exception>

namespace oriel::gtk {

// Hands an exception that reached a GLib, GTK or WebKit callback to the backend whose loop
// runs: the loop stops and run() rethrows it to the entry point, which reports it and ends
// the program with the fatal exit code. With no loop running, it ends the program the same
// way at once.
void fail_running_loop(std::exception_ptr error) noexcept;

// Runs the body of such a callback, where an exception must not unwind into C frames.
template <class Body> void guard_callback(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        fail_running_loop(std::current_exception());
    }
}

} // namespace oriel::gtk
