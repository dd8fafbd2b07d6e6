#pragma once

#include "oriel/core/expected.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

// Reads Windows icon files at build time, so that the program's default window icon is
// taken from the very image that the Windows resources carry and the two cannot disagree.
namespace pelmarin::icon {

enum class ImageFormat { bitmap, png };

// One image of an icon file, as its directory lists it. Width and height are the
// directory's, with its 0 read as 256.
struct IcoEntry {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bit_count = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    ImageFormat format = ImageFormat::bitmap;
};

// Pixels as 8-bit red, green, blue, alpha, rows from top to bottom, alpha not premultiplied.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

inline constexpr std::uint32_t default_window_icon_side = 16;

// The directory of an icon file, in file order. Every image is checked to lie inside the file.
oriel::Expected<std::vector<IcoEntry>> read_ico_directory(std::span<const std::uint8_t> file);

// The first square image of the given side that is a 32-bit bitmap, converted from its
// bottom-up BGRA rows. Its 1-bit mask must be present but is not applied: the alpha channel
// of a 32-bit icon bitmap is its transparency.
oriel::Expected<RgbaImage> decode_ico_bitmap(std::span<const std::uint8_t> file,
                                             std::uint32_t side);

// decode_ico_bitmap for the 16 x 16 image: 1024 bytes of pixels.
oriel::Expected<RgbaImage> decode_default_window_icon(std::span<const std::uint8_t> file);

// Reads the file and decodes its 16 x 16 image; errors name the file.
oriel::Expected<RgbaImage> load_default_window_icon(const std::filesystem::path& path);

} // namespace pelmarin::icon
