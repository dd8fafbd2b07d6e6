#include "oriel/core/image_codec.h"

#include <algorithm>
#include <initializer_list>

namespace oriel {

Expected<ImageFormat> encoded_image_format(const std::vector<std::uint8_t>& encoded) {
    if (encoded.size() > max_encoded_image_bytes)
        return fail("the image data is larger than the " +
                    std::to_string(max_encoded_image_bytes >> 20) + " MiB that the shell reads");
    const auto starts = [&](std::initializer_list<std::uint8_t> signature) {
        return encoded.size() >= signature.size() &&
               std::equal(signature.begin(), signature.end(), encoded.begin());
    };
    if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}))
        return ImageFormat::png;
    if (starts({0xFF, 0xD8, 0xFF}))
        return ImageFormat::jpeg;
    if (starts({0x00, 0x00, 0x01, 0x00}))
        return ImageFormat::ico;
    return fail("the data is not a PNG, JPEG or ICO image");
}

namespace {

std::uint32_t read_big_endian(const std::vector<std::uint8_t>& data, std::size_t at,
                              std::size_t bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        value = (value << 8) | data[at + i];
    return value;
}

// Walks a JPEG's segments by their lengths, and each scan's coded data to the marker after
// it, to the end of the image.
Expected<void> check_jpeg_structure(const std::vector<std::uint8_t>& data) {
    std::size_t at = 2;
    int scans = 0;
    for (;;) {
        // Anything between segments up to the next marker is skipped, as decoders do.
        while (at < data.size() && data[at] != 0xFF)
            ++at;
        // Fill bytes before a marker.
        while (at + 1 < data.size() && data[at + 1] == 0xFF)
            ++at;
        if (at + 1 >= data.size())
            return fail("the image could not be decoded: the data ends early");
        const std::uint8_t marker = data[at + 1];
        if (marker == 0xD9)
            return {};
        // Markers that stand alone, without a length.
        if (marker == 0x01 || marker == 0x00 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        if (at + 4 > data.size())
            return fail("the image could not be decoded: the data ends early");
        const std::size_t length = read_big_endian(data, at + 2, 2);
        if (length < 2)
            return {};
        // The start-of-frame markers: every 0xC0 to 0xCF but the tables (C4, CC) and C8.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && length >= 7 && at + 9 <= data.size()) {
            if (auto fits = check_image_size(read_big_endian(data, at + 7, 2),
                                             read_big_endian(data, at + 5, 2));
                !fits)
                return fits;
        }
        at += 2 + length;
        if (marker != 0xDA)
            continue;
        if (++scans > max_jpeg_scans)
            return fail("the image could not be decoded: it has more than " +
                        std::to_string(max_jpeg_scans) + " scans");
        // The scan's coded data, in which 0xFF is followed by 0 (a coded 0xFF) or by a
        // restart marker, ends at the next other marker.
        while (at + 1 < data.size() && !(data[at] == 0xFF && data[at + 1] != 0x00 &&
                                         !(data[at + 1] >= 0xD0 && data[at + 1] <= 0xD7)))
            ++at;
    }
}

} // namespace

Expected<void> check_encoded_structure(ImageFormat format,
                                       const std::vector<std::uint8_t>& encoded) {
    if (format == ImageFormat::jpeg)
        return check_jpeg_structure(encoded);
    // The signature (8 bytes), the header chunk's length and type (8), then its width and
    // height, 4 bytes each, most significant first.
    constexpr std::size_t header_end = 8 + 8 + 8;
    if (format != ImageFormat::png || encoded.size() < header_end ||
        !std::equal(encoded.begin() + 12, encoded.begin() + 16, "IHDR"))
        return {};
    return check_image_size(read_big_endian(encoded, 16, 4), read_big_endian(encoded, 20, 4));
}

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
