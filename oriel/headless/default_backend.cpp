#include "oriel/core/image_codec.h"
#include "oriel/headless/headless_backend.h"

namespace oriel {
std::unique_ptr<Backend> make_default_backend() {
    return std::make_unique<headless::HeadlessBackend>();
}

// A program without a window system decodes no images.
std::shared_ptr<ImageCodec> make_default_image_codec() {
    return nullptr;
}
} // namespace oriel
