#pragma once

#include "oriel/core/image_codec.h"

#include <cstdint>
#include <vector>

namespace oriel::gtk {

// Decodes a whole JPEG image held in memory with libjpeg: its size is checked against the
// shell's limits before any pixel is decoded, data that ends before the image does is refused
// (never completed with made-up pixels), and so is an image of more than max_jpeg_scans scans.
// The decoder reads from the bytes given, never waiting for more, so every call ends.
Expected<DecodedImage> decode_jpeg(const std::vector<std::uint8_t>& encoded);

} // namespace oriel::gtk
