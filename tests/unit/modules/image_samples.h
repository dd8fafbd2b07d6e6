#pragma once

// Image data that the image module's tests build for themselves, on every platform.
#include "oriel/core/invoke.h"

#include <cstdint>
#include <string>

namespace module_test {

// A 3 x 2 picture with every pixel different and partly transparent pixels.
inline oriel::Bytes sample_rgba() {
    oriel::Bytes rgba;
    for (int i = 0; i < 6; ++i) {
        rgba.push_back(static_cast<std::uint8_t>(40 * i));
        rgba.push_back(static_cast<std::uint8_t>(255 - 30 * i));
        rgba.push_back(static_cast<std::uint8_t>(7 * i));
        rgba.push_back(static_cast<std::uint8_t>(i % 2 ? 255 : 128));
    }
    return rgba;
}

// The CRC of a PNG chunk (ISO 3309), bit by bit: the tests need only a few.
inline std::uint32_t png_crc(const oriel::Bytes& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

inline void put32(oriel::Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline void put_chunk(oriel::Bytes& png, const char* type, const oriel::Bytes& data) {
    put32(png, static_cast<std::uint32_t>(data.size()));
    oriel::Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    put32(png, png_crc(typed));
}

inline oriel::Bytes png_signature_and_header(std::uint32_t width, std::uint32_t height) {
    oriel::Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    oriel::Bytes header;
    put32(header, width);
    put32(header, height);
    // 8 bits a channel, RGBA, no interlacing.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    put_chunk(png, "IHDR", header);
    return png;
}

// A PNG that announces a size and then holds a first chunk of pixel data that is not even
// compressed data: enough for the size check, which must refuse it before any pixel is
// decoded.
inline oriel::Bytes png_header(std::uint32_t width, std::uint32_t height) {
    oriel::Bytes png = png_signature_and_header(width, height);
    put_chunk(png, "IDAT", oriel::Bytes(16, 0));
    return png;
}

// `rgba` as a PNG whose pixel data is stored uncompressed (a zlib stream of stored blocks),
// so that the tests need no encoder of the system's.
inline oriel::Bytes png_of(const oriel::Bytes& rgba, std::uint32_t width, std::uint32_t height) {
    oriel::Bytes rows;
    for (std::uint32_t y = 0; y < height; ++y) {
        rows.push_back(0);
        rows.insert(rows.end(), rgba.begin() + std::size_t(y) * width * 4,
                    rgba.begin() + std::size_t(y + 1) * width * 4);
    }
    oriel::Bytes zlib = {0x78, 0x01};
    // One stored block holds all the rows of these small pictures.
    const auto length = static_cast<std::uint16_t>(rows.size());
    zlib.insert(zlib.end(),
                {1, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                 static_cast<std::uint8_t>(~length), static_cast<std::uint8_t>(~length >> 8)});
    zlib.insert(zlib.end(), rows.begin(), rows.end());
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::uint8_t byte : rows) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(zlib, (b << 16) | a);
    oriel::Bytes png = png_signature_and_header(width, height);
    put_chunk(png, "IDAT", zlib);
    put_chunk(png, "IEND", {});
    return png;
}

inline void put_little(oriel::Bytes& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// An icon file whose one entry is `image` (a device-independent bitmap or, as icon files
// since Windows Vista may hold, a PNG).
inline oriel::Bytes icon_holding(const oriel::Bytes& image, std::uint8_t width,
                                 std::uint8_t height) {
    oriel::Bytes icon = {0, 0, 1, 0, 1, 0};
    icon.insert(icon.end(), {width, height, 0, 0, 1, 0, 32, 0});
    put_little(icon, static_cast<std::uint32_t>(image.size()), 4);
    put_little(icon, 6 + 16, 4);
    icon.insert(icon.end(), image.begin(), image.end());
    return icon;
}

// `rgba` as an icon file of one 32-bit entry with its alpha, the classic form every icon
// reader takes: the pixels bottom row first in BGRA, then a mask that hides nothing.
inline oriel::Bytes icon_of(const oriel::Bytes& rgba, std::uint32_t width, std::uint32_t height) {
    oriel::Bytes bitmap;
    put_little(bitmap, 40, 4);
    put_little(bitmap, width, 4);
    // The pixels and the mask, one above the other.
    put_little(bitmap, height * 2, 4);
    put_little(bitmap, 1, 2);
    put_little(bitmap, 32, 2);
    for (int field = 0; field < 6; ++field)
        put_little(bitmap, 0, 4);
    for (std::uint32_t row = height; row-- > 0;) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* pixel = &rgba[(std::size_t(row) * width + x) * 4];
            bitmap.insert(bitmap.end(), {pixel[2], pixel[1], pixel[0], pixel[3]});
        }
    }
    const std::uint32_t mask_row = (width + 31) / 32 * 4;
    bitmap.insert(bitmap.end(), std::size_t(mask_row) * height, 0);
    return icon_holding(bitmap, static_cast<std::uint8_t>(width),
                        static_cast<std::uint8_t>(height));
}

// Found by fuzzing: a progressive JPEG of 243 bytes that announces 28432 x 26979 pixels. The
// JPEG loader allocated its 2.3 GB of pixels in the call that announced the size, before the
// refusal could stop it.
inline oriel::Bytes huge_progressive_jpeg() {
    const std::string hex =
        "ffd8ffe000104a46494600010100000100010000ffdb004300030202020202030202020303030304"
        "060404040404080606050609080a0a090809ffd8ff0f0c0a0b0e0b09090d110d0e0f101011100a0c"
        "12131210130f101010ffdb00430103030304030408040408100b090b101010101010101010101010"
        "1010101010101010101010101010101010101010101010101010101010101010101010101010ffc2"
        "00110869636f1003011100021101031101ffc4001500010100000000000000000000000000000008"
        "ffc400160101010100000000000000000000000000000508ffda000c030100021003100000019ef5"
        "1fffd9";
    oriel::Bytes bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

} // namespace module_test
