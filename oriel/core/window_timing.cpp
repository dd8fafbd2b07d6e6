#include "oriel/core/window_timing.h"

namespace oriel {

WindowTiming window_timing() noexcept {
    return {};
}

} // namespace oriel
