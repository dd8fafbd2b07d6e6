#include "oriel/win32/win32_icon.h"

#include <vector>

namespace oriel::win32 {

IconHandle icon_from_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                          std::uint32_t height) {
    if (width == 0 || height == 0 || width > 0x7FFF || height > 0x7FFF ||
        rgba.size() != std::size_t(width) * height * 4)
        return nullptr;
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = static_cast<LONG>(width);
    // A negative height gives rows from top to bottom, as the pixels are.
    header.bV5Height = -static_cast<LONG>(height);
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    const HDC screen = GetDC(nullptr);
    BitmapHandle colour(CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                         DIB_RGB_COLORS, &bits, nullptr, 0));
    ReleaseDC(nullptr, screen);
    if (!colour || !bits)
        return nullptr;
    // Monochrome rows are padded to 16 bits; a set bit lets the background through.
    const std::size_t stride = ((width + 15) / 16) * 2;
    std::vector<std::uint8_t> mask_bits(stride * height, 0);
    auto* out = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        out[i] = rgba[i + 2];
        out[i + 1] = rgba[i + 1];
        out[i + 2] = rgba[i];
        out[i + 3] = rgba[i + 3];
        if (rgba[i + 3] == 0) {
            const std::size_t pixel = i / 4;
            const std::size_t x = pixel % width;
            mask_bits[(pixel / width) * stride + x / 8] |= std::uint8_t(0x80 >> (x % 8));
        }
    }
    BitmapHandle mask(
        CreateBitmap(static_cast<int>(width), static_cast<int>(height), 1, 1, mask_bits.data()));
    if (!mask)
        return nullptr;
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colour.get();
    info.hbmMask = mask.get();
    // The system copies both bitmaps, so they go when this returns.
    return IconHandle(CreateIconIndirect(&info));
}

} // namespace oriel::win32
