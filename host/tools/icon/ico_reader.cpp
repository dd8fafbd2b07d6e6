#include "icon/ico_reader.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string>

namespace pelmarin::icon {
namespace {

constexpr std::size_t directory_header_size = 6;
constexpr std::size_t directory_entry_size = 16;
constexpr std::uint32_t bitmap_info_header_size = 40;
constexpr std::uint32_t uncompressed = 0;
constexpr std::array<std::uint8_t, 8> png_signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// All reads go through here with offsets in 64 bits, so that no sum of file-supplied
// numbers can wrap around before it is compared with the file's size.
class Bytes {
  public:
    explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint64_t size() const { return bytes_.size(); }
    bool holds(std::uint64_t offset, std::uint64_t count) const {
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }
    std::uint8_t u8(std::uint64_t offset) const { return bytes_[offset]; }
    std::uint16_t u16(std::uint64_t offset) const {
        return static_cast<std::uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
    }
    std::uint32_t u32(std::uint64_t offset) const {
        return static_cast<std::uint32_t>(bytes_[offset]) |
               static_cast<std::uint32_t>(bytes_[offset + 1]) << 8 |
               static_cast<std::uint32_t>(bytes_[offset + 2]) << 16 |
               static_cast<std::uint32_t>(bytes_[offset + 3]) << 24;
    }
    std::int32_t i32(std::uint64_t offset) const { return static_cast<std::int32_t>(u32(offset)); }
    bool starts_with_png(std::uint64_t offset) const {
        return holds(offset, png_signature.size()) &&
               std::equal(png_signature.begin(), png_signature.end(), bytes_.begin() + offset);
    }

  private:
    std::span<const std::uint8_t> bytes_;
};

std::string text(std::uint64_t number) {
    return std::to_string(number);
}

std::string image_name(std::size_t index, const IcoEntry& entry) {
    return "image " + text(index + 1) + " (" + text(entry.width) + "x" + text(entry.height) + ")";
}

// Checks the bitmap header of one directory image and converts its pixels; the caller has
// already found that the image lies inside the file and is not a PNG.
oriel::Expected<RgbaImage> decode_bitmap(const Bytes& file, std::size_t index,
                                         const IcoEntry& entry) {
    const std::string name = image_name(index, entry);
    const std::uint64_t start = entry.offset;
    if (entry.size < bitmap_info_header_size) {
        return oriel::fail(name +
                           " is too short for a bitmap header: " + text(bitmap_info_header_size) +
                           " bytes needed, " + text(entry.size) + " present");
    }
    const std::uint32_t header_size = file.u32(start);
    const std::int32_t width = file.i32(start + 4);
    const std::int32_t height = file.i32(start + 8);
    const std::uint16_t planes = file.u16(start + 12);
    const std::uint16_t bit_count = file.u16(start + 14);
    const std::uint32_t compression = file.u32(start + 16);
    const std::uint32_t colours_used = file.u32(start + 32);

    if (header_size < bitmap_info_header_size || header_size > entry.size) {
        return oriel::fail(name + " has a bitmap header size of " + text(header_size) +
                           ", which is not between " + text(bitmap_info_header_size) + " and " +
                           text(entry.size));
    }
    // An icon bitmap stacks its colour rows and its mask rows, so it is twice as high as
    // the image; a negative (top-down) height is not allowed in icons.
    if (width != static_cast<std::int64_t>(entry.width) ||
        height != 2 * static_cast<std::int64_t>(entry.height)) {
        return oriel::fail(name + " has a bitmap of width " + std::to_string(width) +
                           " and height " + std::to_string(height) + ", expected " +
                           text(entry.width) + " and " + text(2 * entry.height));
    }
    if (planes != 1) {
        return oriel::fail(name + " has " + text(planes) + " colour planes, expected 1");
    }
    if (bit_count != 32) {
        return oriel::fail(name + " has " + text(bit_count) + " bits per pixel, expected 32");
    }
    if (compression != uncompressed) {
        return oriel::fail(name + " uses bitmap compression " + text(compression) +
                           ", only uncompressed bitmaps are read");
    }

    const std::uint64_t pixel_stride = std::uint64_t{entry.width} * 4;
    const std::uint64_t mask_stride = (std::uint64_t{entry.width} + 31) / 32 * 4;
    // A 32-bit bitmap may still carry a palette that nothing uses; the pixels follow it.
    const std::uint64_t pixels_start = start + header_size + std::uint64_t{colours_used} * 4;
    const std::uint64_t needed = pixels_start - start + (pixel_stride + mask_stride) * entry.height;
    if (needed > entry.size) {
        return oriel::fail(name + " is too short for its pixels and mask: " + text(needed) +
                           " bytes needed, " + text(entry.size) + " present");
    }

    RgbaImage image{entry.width, entry.height, {}};
    image.pixels.resize(pixel_stride * entry.height);
    for (std::uint64_t row = 0; row < entry.height; ++row) {
        const std::uint64_t source = pixels_start + (entry.height - 1 - row) * pixel_stride;
        std::uint8_t* target = image.pixels.data() + row * pixel_stride;
        for (std::uint64_t column = 0; column < entry.width; ++column) {
            const std::uint64_t at = source + column * 4;
            target[column * 4 + 0] = file.u8(at + 2);
            target[column * 4 + 1] = file.u8(at + 1);
            target[column * 4 + 2] = file.u8(at + 0);
            target[column * 4 + 3] = file.u8(at + 3);
        }
    }
    return image;
}

} // namespace

oriel::Expected<std::vector<IcoEntry>> read_ico_directory(std::span<const std::uint8_t> bytes) {
    const Bytes file(bytes);
    if (!file.holds(0, directory_header_size)) {
        return oriel::fail("icon file is too short for its header: " + text(directory_header_size) +
                           " bytes needed, " + text(file.size()) + " present");
    }
    const std::uint16_t reserved = file.u16(0);
    const std::uint16_t type = file.u16(2);
    const std::uint16_t count = file.u16(4);
    if (reserved != 0 || type != 1) {
        return oriel::fail("not an icon file: its header starts with " + text(reserved) + ", " +
                           text(type) + " instead of 0, 1");
    }
    if (count == 0) {
        return oriel::fail("icon file holds no image");
    }
    const std::uint64_t directory_size =
        directory_header_size + std::uint64_t{count} * directory_entry_size;
    if (!file.holds(0, directory_size)) {
        return oriel::fail(
            "icon file is too short for its image directory: " + text(directory_size) +
            " bytes needed, " + text(file.size()) + " present");
    }

    std::vector<IcoEntry> entries;
    entries.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        const std::uint64_t at = directory_header_size + index * directory_entry_size;
        IcoEntry entry;
        entry.width = file.u8(at) == 0 ? 256 : file.u8(at);
        entry.height = file.u8(at + 1) == 0 ? 256 : file.u8(at + 1);
        entry.bit_count = file.u16(at + 6);
        entry.size = file.u32(at + 8);
        entry.offset = file.u32(at + 12);
        if (entry.size == 0) {
            return oriel::fail(image_name(index, entry) + " is empty");
        }
        if (!file.holds(entry.offset, entry.size)) {
            return oriel::fail(image_name(index, entry) + " lies outside the file: bytes " +
                               text(entry.offset) + " to " +
                               text(std::uint64_t{entry.offset} + entry.size) + " of " +
                               text(file.size()));
        }
        entry.format = file.starts_with_png(entry.offset) ? ImageFormat::png : ImageFormat::bitmap;
        entries.push_back(entry);
    }
    return entries;
}

oriel::Expected<RgbaImage> decode_ico_bitmap(std::span<const std::uint8_t> bytes,
                                             std::uint32_t side) {
    auto entries = read_ico_directory(bytes);
    if (!entries) {
        return oriel::fail(entries.error().message);
    }
    const Bytes file(bytes);
    std::string found;
    for (std::size_t index = 0; index < entries->size(); ++index) {
        const IcoEntry& entry = (*entries)[index];
        if (entry.width != side || entry.height != side) {
            continue;
        }
        if (entry.format == ImageFormat::png) {
            found += (found.empty() ? "" : ", ") + image_name(index, entry) + " is a PNG";
            continue;
        }
        // An icon may hold the same size at several colour depths; the bitmap header, not
        // the directory's often unset bit count, says which one this is.
        if (entry.size >= bitmap_info_header_size && file.u16(entry.offset + 14) != 32) {
            found += (found.empty() ? "" : ", ") + image_name(index, entry) + " has " +
                     text(file.u16(entry.offset + 14)) + " bits per pixel";
            continue;
        }
        return decode_bitmap(file, index, entry);
    }
    const std::string wanted =
        "no " + text(side) + "x" + text(side) + " 32-bit bitmap in the icon file";
    return oriel::fail(found.empty() ? wanted : wanted + " (" + found + ")");
}

oriel::Expected<RgbaImage> decode_default_window_icon(std::span<const std::uint8_t> file) {
    return decode_ico_bitmap(file, default_window_icon_side);
}

oriel::Expected<RgbaImage> load_default_window_icon(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return oriel::fail(path.string() + ": cannot be opened");
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(stream),
                                          std::istreambuf_iterator<char>()};
    if (stream.bad()) {
        return oriel::fail(path.string() + ": cannot be read");
    }
    auto image = decode_default_window_icon(bytes);
    if (!image) {
        return oriel::fail(path.string() + ": " + image.error().message);
    }
    return image;
}

} // namespace pelmarin::icon
