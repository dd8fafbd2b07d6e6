#pragma once

#include "oriel/core/expected.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace oriel {

// An image as 8-bit RGBA rows without padding.
struct DecodedImage {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The largest images the shell takes from pages or files, so that a page cannot make it
// hold more memory than a very large photo needs.
inline constexpr std::uint32_t max_image_side = 16384;
inline constexpr std::size_t max_image_bytes = std::size_t(256) << 20;
// The largest encoded image or image file it reads.
inline constexpr std::size_t max_encoded_image_bytes = std::size_t(64) << 20;

// Checks a width and height against the limits: nothing for a size the shell takes, the
// failure text otherwise.
Expected<void> check_image_size(std::uint64_t width, std::uint64_t height);

// Decodes PNG, JPEG and ICO images with the system's image library. Other formats, and data
// that is not a whole image of its format, fail with a text that says so.
class ImageCodec {
  public:
    virtual ~ImageCodec() = default;
    virtual Expected<DecodedImage> decode(const std::vector<std::uint8_t>& encoded) = 0;
    // Reads the file at `path` (at most max_encoded_image_bytes) and decodes it.
    virtual Expected<DecodedImage> decode_file(const std::string& path) = 0;
};

// The codec of the platform the program was built for; null where it has none.
std::shared_ptr<ImageCodec> make_default_image_codec();

} // namespace oriel
