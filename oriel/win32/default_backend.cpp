#include "oriel/core/image_codec.h"
#include "oriel/core/tray_platform.h"
#include "oriel/win32/web_engine.h"
#include "oriel/win32/wic_image_codec.h"
#include "oriel/win32/win32_backend.h"
#include "oriel/win32/win32_tray.h"

namespace oriel {
std::unique_ptr<Backend> make_default_backend() {
    return std::make_unique<win32::Win32Backend>(win32::make_web_engine());
}

std::shared_ptr<ImageCodec> make_default_image_codec() {
    return win32::make_wic_image_codec();
}
std::shared_ptr<TrayPlatform> make_default_tray_platform() {
    return std::make_shared<win32::Win32Tray>();
}
} // namespace oriel
