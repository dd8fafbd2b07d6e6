#include "oriel/core/image_codec.h"

namespace oriel {

Expected<void> check_image_size(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0)
        return fail("the image has no pixels");
    if (width > max_image_side || height > max_image_side || width * height * 4 > max_image_bytes) {
        return fail("the image of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels is larger than the " + std::to_string(max_image_side) +
                    " pixels a side and " + std::to_string(max_image_bytes >> 20) +
                    " MiB that the shell takes");
    }
    return {};
}

} // namespace oriel
