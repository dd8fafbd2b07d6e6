#include "oriel/core/image_codec.h"
#include "oriel/core/tray_platform.h"
#include "oriel/headless/headless_backend.h"

namespace oriel {
std::unique_ptr<Backend> make_default_backend() {
    return std::make_unique<headless::HeadlessBackend>();
}

// A program without a window system decodes no images.
std::shared_ptr<ImageCodec> make_default_image_codec() {
    return nullptr;
}
std::shared_ptr<TrayPlatform> make_default_tray_platform() {
    return nullptr;
}
} // namespace oriel
