// Image bytes from any page through the codec the shell decodes them with (by the data's
// signature: libjpeg for JPEG, GdkPixbuf's PNG or ICO loader for the others): bad data is
// refused with a reason, a size over the limits is refused before its pixels are decoded, every
// call ends (the campaign's timeout reports one that does not), and an image that is accepted
// has exactly the pixels its size says. The structure check that the Windows codec makes before
// its decoder sees the data reads the same bytes, and never past them.
#include "oriel/core/image_codec.h"
#include "oriel/gtk/gdk_pixbuf_codec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto codec = oriel::gtk::make_gdk_pixbuf_codec();
    const std::vector<std::uint8_t> bytes(data, data + size);
    if (const auto format = oriel::encoded_image_format(bytes)) {
        const auto structure = oriel::check_encoded_structure(*format, bytes);
        check(structure || !structure.error().message.empty());
    }
    const auto decoded = codec->decode(bytes);
    if (!decoded) {
        check(!decoded.error().message.empty());
        return 0;
    }
    check(decoded->width > 0 && decoded->height > 0);
    check(decoded->width <= oriel::max_image_side && decoded->height <= oriel::max_image_side);
    check(decoded->rgba.size() == std::size_t{decoded->width} * decoded->height * 4);
    check(decoded->rgba.size() <= oriel::max_image_bytes);
    return 0;
}
