#include "oriel/core/build_kind.h"

namespace oriel {

bool debug_build() noexcept {
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

} // namespace oriel
