// Icon files from anywhere, as a developer may drop one in for the build to read: the reader
// must refuse what it cannot read with a reason, never read outside the file, and give images
// of exactly the size it promises.
#include "icon/ico_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

using namespace pelmarin::icon;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    const auto directory = read_ico_directory(file);
    if (!directory) {
        check(!directory.error().message.empty());
    } else {
        check(!directory->empty() &&
              directory->size() == std::size_t{data[4]} + 256 * std::size_t{data[5]});
        for (const IcoEntry& entry : *directory) {
            check(entry.size > 0 && std::uint64_t{entry.offset} + entry.size <= size);
            check(entry.width >= 1 && entry.width <= 256 && entry.height >= 1 &&
                  entry.height <= 256);
        }
    }
    for (const std::uint32_t side : {16u, 32u, 256u}) {
        const auto image = decode_ico_bitmap(file, side);
        if (!image) {
            check(!image.error().message.empty());
            continue;
        }
        check(directory.has_value());
        check(image->width == side && image->height == side);
        check(image->pixels.size() == std::size_t{side} * side * 4);
    }
    return 0;
}
