// Icons made from RGBA pixels, read back through the system as anyone drawing them would.
#include "oriel/win32/win32_icon.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace oriel::win32 {
namespace {

struct ReadBack {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The colour bitmap as RGBA, top row first.
    std::vector<std::uint8_t> rgba;
    // Whether each pixel's mask bit lets the background through.
    std::vector<bool> transparent;
};

ReadBack read_back(HICON icon) {
    ICONINFO info{};
    EXPECT_TRUE(GetIconInfo(icon, &info));
    BitmapHandle colour(info.hbmColor);
    BitmapHandle mask(info.hbmMask);
    BITMAP size{};
    GetObjectW(colour.get(), sizeof size, &size);
    ReadBack out;
    out.width = static_cast<std::uint32_t>(size.bmWidth);
    out.height = static_cast<std::uint32_t>(size.bmHeight);
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof header.bmiHeader;
    header.bmiHeader.biWidth = size.bmWidth;
    header.bmiHeader.biHeight = -size.bmHeight;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> bgra(std::size_t(out.width) * out.height * 4);
    const HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDIBits(screen, colour.get(), 0, out.height, bgra.data(), &header, DIB_RGB_COLORS),
              static_cast<int>(out.height));
    for (std::size_t i = 0; i < bgra.size(); i += 4)
        out.rgba.insert(out.rgba.end(), {bgra[i + 2], bgra[i + 1], bgra[i], bgra[i + 3]});

    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
    } mono{};
    mono.header.biSize = sizeof mono.header;
    mono.header.biWidth = size.bmWidth;
    mono.header.biHeight = -size.bmHeight;
    mono.header.biPlanes = 1;
    mono.header.biBitCount = 1;
    mono.header.biCompression = BI_RGB;
    // DIB rows are padded to 32 bits.
    const std::size_t stride = ((out.width + 31) / 32) * 4;
    std::vector<std::uint8_t> bits(stride * out.height);
    EXPECT_EQ(GetDIBits(screen, mask.get(), 0, out.height, bits.data(),
                        reinterpret_cast<BITMAPINFO*>(&mono), DIB_RGB_COLORS),
              static_cast<int>(out.height));
    ReleaseDC(nullptr, screen);
    for (std::uint32_t y = 0; y < out.height; ++y) {
        for (std::uint32_t x = 0; x < out.width; ++x)
            out.transparent.push_back(bits[y * stride + x / 8] & (0x80 >> (x % 8)));
    }
    return out;
}

struct PixelCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    std::vector<std::uint8_t> rgba;
};

void PrintTo(const PixelCase& c, std::ostream* out) {
    *out << c.name;
}

class IconPixelsTest : public ::testing::TestWithParam<PixelCase> {};

TEST_P(IconPixelsTest, kept) {
    const PixelCase& c = GetParam();
    IconHandle icon = icon_from_rgba(c.rgba, c.width, c.height);
    ASSERT_TRUE(icon);
    const ReadBack back = read_back(icon.get());
    EXPECT_EQ(back.width, c.width);
    EXPECT_EQ(back.height, c.height);
    // Colours and alpha as given: icons keep straight alpha, not premultiplied.
    EXPECT_EQ(back.rgba, c.rgba);
    for (std::size_t pixel = 0; pixel < back.transparent.size(); ++pixel)
        EXPECT_EQ(back.transparent[pixel], c.rgba[pixel * 4 + 3] == 0) << "pixel " << pixel;
}

std::vector<std::uint8_t> gradient(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x)
            rgba.insert(rgba.end(), {std::uint8_t(x * 13), std::uint8_t(y * 29),
                                     std::uint8_t(x + y), std::uint8_t((x * 7 + y * 3) % 4 * 85)});
    }
    return rgba;
}

INSTANTIATE_TEST_SUITE_P(
    Rgba, IconPixelsTest,
    ::testing::Values(
        // Opaque red, then half-transparent blue.
        PixelCase{"two_pixels", 2, 1, {255, 0, 0, 255, 0, 0, 255, 128}},
        PixelCase{"clear_pixel_keeps_its_colour", 1, 2, {10, 20, 30, 0, 40, 50, 60, 1}},
        // Widths that fill no whole word of the mask's rows.
        PixelCase{"odd_width", 17, 3, gradient(17, 3)},
        PixelCase{"tray_size", 16, 16, gradient(16, 16)},
        PixelCase{"large", 64, 48, gradient(64, 48)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IconPixels, sizes_that_do_not_match_the_pixels_make_no_icon) {
    const std::vector<std::uint8_t> four(16, 255);
    EXPECT_FALSE(icon_from_rgba(four, 0, 0));
    EXPECT_FALSE(icon_from_rgba(four, 3, 1));
    EXPECT_FALSE(icon_from_rgba(four, 2, 3));
    EXPECT_FALSE(icon_from_rgba({}, 1, 1));
    EXPECT_TRUE(icon_from_rgba(four, 2, 2));
}

} // namespace
} // namespace oriel::win32
