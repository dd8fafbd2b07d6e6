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
// The most scans a JPEG may have. Every scan of a progressive image passes over all of the
// image's coefficients, and a scan costs a few bytes, so without a limit a small file could
// keep a decoder busy for minutes; encoders write about ten.
inline constexpr int max_jpeg_scans = 100;

// Checks a width and height against the limits: nothing for a size the shell takes, the
// failure text otherwise.
Expected<void> check_image_size(std::uint64_t width, std::uint64_t height);

// The formats the shell decodes, told by the signature the data starts with, so that a
// platform's decoder for one format alone ever sees page data.
enum class ImageFormat { png, jpeg, ico };
// The format of `encoded`, or the failure text for data that is too large or of no format
// the shell decodes.
Expected<ImageFormat> encoded_image_format(const std::vector<std::uint8_t>& encoded);

// Checks what the data's own structure says before any decoder sees it, for a decoder that
// cannot be stopped while it decodes: the size that a PNG's header or a JPEG's frame header
// announces, against the limits (a decoder that decodes the whole image when it is handed the
// data would refuse it only afterwards, or for another reason), and for a JPEG the number of
// scans (at most max_jpeg_scans) and that its data reaches the end of the image (data that
// ends early is refused, never completed with made-up pixels). Icons (whose entries are at
// most 256 pixels a side), and what the structure does not say, are left to the decoder.
Expected<void> check_encoded_structure(ImageFormat format,
                                       const std::vector<std::uint8_t>& encoded);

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
