#include "oriel/headless/headless_backend.h"

namespace oriel {
std::unique_ptr<Backend> make_default_backend() {
    return std::make_unique<headless::HeadlessBackend>();
}
} // namespace oriel
