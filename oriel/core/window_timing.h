#pragma once

#include "oriel/core/window_lifecycle.h"

namespace oriel {

// The schedule the program's windows keep in trouble. It is defined in window_timing.cpp, in a
// library of its own, with the program's values; a test program links a definition of its own
// instead, with a schedule short enough to be tried end to end in seconds, and the shipped
// program has no way to be given another.
WindowTiming window_timing() noexcept;

} // namespace oriel
