#include "icon/ico_reader.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

using pelmarin::icon::decode_default_window_icon;
using pelmarin::icon::decode_ico_bitmap;
using pelmarin::icon::ImageFormat;
using pelmarin::icon::load_default_window_icon;
using pelmarin::icon::read_ico_directory;
using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// A distinct colour for every pixel of a 16 x 16 image, as it should come out: rows top to
// bottom, RGBA. Red and green name the position, so a flipped or mirrored row shows.
std::array<std::uint8_t, 4> expected_pixel(std::size_t x, std::size_t y) {
    return {static_cast<std::uint8_t>(y * 16 + x), static_cast<std::uint8_t>(255 - y * 16 - x),
            static_cast<std::uint8_t>(x * 3 + 1), static_cast<std::uint8_t>(y * 10 + 5)};
}

// An icon bitmap as icons store it: header, bottom-up BGRA rows, then the 1-bit mask.
Bytes make_bitmap(std::uint32_t side, std::uint16_t bit_count = 32,
                  std::uint32_t palette_entries = 0) {
    const std::size_t mask_stride = (side + 31) / 32 * 4;
    Bytes bitmap(40 + palette_entries * 4 + side * side * 4 + mask_stride * side, 0);
    put32(bitmap, 0, 40);
    put32(bitmap, 4, side);
    put32(bitmap, 8, side * 2);
    put16(bitmap, 12, 1);
    put16(bitmap, 14, bit_count);
    put32(bitmap, 32, palette_entries);
    std::size_t at = 40 + palette_entries * 4;
    for (std::size_t stored = 0; stored < side; ++stored) {
        for (std::size_t x = 0; x < side; ++x) {
            const auto rgba = expected_pixel(x % 16, (side - 1 - stored) % 16);
            bitmap[at++] = rgba[2];
            bitmap[at++] = rgba[1];
            bitmap[at++] = rgba[0];
            bitmap[at++] = rgba[3];
        }
    }
    return bitmap;
}

Bytes make_png_stub() {
    return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 0};
}

struct FixtureImage {
    std::uint8_t side;
    Bytes payload;
};

Bytes make_ico(const std::vector<FixtureImage>& images) {
    Bytes file(6 + 16 * images.size(), 0);
    put16(file, 2, 1);
    put16(file, 4, static_cast<std::uint16_t>(images.size()));
    for (std::size_t index = 0; index < images.size(); ++index) {
        const std::size_t entry = 6 + 16 * index;
        file[entry] = images[index].side;
        file[entry + 1] = images[index].side;
        put16(file, entry + 4, 1);
        put16(file, entry + 6, 32);
        put32(file, entry + 8, static_cast<std::uint32_t>(images[index].payload.size()));
        put32(file, entry + 12, static_cast<std::uint32_t>(file.size()));
        file.insert(file.end(), images[index].payload.begin(), images[index].payload.end());
    }
    return file;
}

Bytes expected_pixels() {
    Bytes pixels;
    for (std::size_t y = 0; y < 16; ++y) {
        for (std::size_t x = 0; x < 16; ++x) {
            const auto rgba = expected_pixel(x, y);
            pixels.insert(pixels.end(), rgba.begin(), rgba.end());
        }
    }
    return pixels;
}

Bytes read_file(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    EXPECT_TRUE(stream) << path;
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

TEST(IcoReader, converts_bottom_up_bgra_rows_to_top_down_rgba) {
    const auto image = decode_default_window_icon(make_ico({{16, make_bitmap(16)}}));
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->width, 16u);
    EXPECT_EQ(image->height, 16u);
    EXPECT_EQ(image->pixels, expected_pixels());
}

TEST(IcoReader, picks_the_32_bit_bitmap_among_other_images_of_that_size) {
    const Bytes file = make_ico({{32, make_bitmap(32)},
                                 {16, make_png_stub()},
                                 {16, make_bitmap(16, 8)},
                                 {16, make_bitmap(16)}});
    const auto image = decode_default_window_icon(file);
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->pixels, expected_pixels());
}

TEST(IcoReader, pixels_follow_an_unused_palette) {
    const auto image = decode_default_window_icon(make_ico({{16, make_bitmap(16, 32, 3)}}));
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->pixels, expected_pixels());
}

TEST(IcoReader, directory_reads_a_zero_side_as_256_and_tells_png_from_bitmap) {
    const auto entries =
        read_ico_directory(make_ico({{16, make_bitmap(16)}, {0, make_png_stub()}}));
    ASSERT_TRUE(entries) << entries.error().message;
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].width, 16u);
    EXPECT_EQ((*entries)[0].format, ImageFormat::bitmap);
    EXPECT_EQ((*entries)[0].offset, 38u);
    EXPECT_EQ((*entries)[1].width, 256u);
    EXPECT_EQ((*entries)[1].height, 256u);
    EXPECT_EQ((*entries)[1].format, ImageFormat::png);
}

// Offsets into the one-image fixture: the directory entry starts at 6, the bitmap at 22.
constexpr std::size_t entry_at = 6;
constexpr std::size_t bitmap_at = 22;

struct MalformedCase {
    const char* name;
    std::function<void(Bytes&)> spoil;
    const char* error;
};

void PrintTo(const MalformedCase& row, std::ostream* out) {
    *out << row.name;
}

class MalformedIco : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedIco, is_refused_with_a_clear_error) {
    Bytes file = make_ico({{16, make_bitmap(16)}});
    GetParam().spoil(file);
    const auto image = decode_default_window_icon(file);
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().message, GetParam().error);
}

const MalformedCase malformed_cases[] = {
    {"empty", [](Bytes& f) { f.clear(); },
     "icon file is too short for its header: 6 bytes needed, 0 present"},
    {"header_cut_short", [](Bytes& f) { f.resize(3); },
     "icon file is too short for its header: 6 bytes needed, 3 present"},
    {"cursor_type", [](Bytes& f) { put16(f, 2, 2); },
     "not an icon file: its header starts with 0, 2 instead of 0, 1"},
    {"reserved_set", [](Bytes& f) { put16(f, 0, 1); },
     "not an icon file: its header starts with 1, 1 instead of 0, 1"},
    {"no_images", [](Bytes& f) { put16(f, 4, 0); }, "icon file holds no image"},
    {"directory_cut_short", [](Bytes& f) { f.resize(20); },
     "icon file is too short for its image directory: 22 bytes needed, 20 present"},
    {"more_entries_than_the_file_holds", [](Bytes& f) { put16(f, 4, 0xffff); },
     "icon file is too short for its image directory: 1048566 bytes needed, 1150 present"},
    {"empty_image", [](Bytes& f) { put32(f, entry_at + 8, 0); }, "image 1 (16x16) is empty"},
    {"offset_past_the_end", [](Bytes& f) { put32(f, entry_at + 12, 5000); },
     "image 1 (16x16) lies outside the file: bytes 5000 to 6128 of 1150"},
    {"size_past_the_end", [](Bytes& f) { put32(f, entry_at + 8, 1129); },
     "image 1 (16x16) lies outside the file: bytes 22 to 1151 of 1150"},
    {"offset_and_size_wrap_around",
     [](Bytes& f) {
         put32(f, entry_at + 8, 0x20);
         put32(f, entry_at + 12, 0xfffffff0);
     },
     "image 1 (16x16) lies outside the file: bytes 4294967280 to 4294967312 of 1150"},
    {"no_16x16_image",
     [](Bytes& f) {
         f = make_ico({{32, make_bitmap(32)}});
     },
     "no 16x16 32-bit bitmap in the icon file"},
    {"only_a_png",
     [](Bytes& f) {
         f = make_ico({{16, make_png_stub()}});
     },
     "no 16x16 32-bit bitmap in the icon file (image 1 (16x16) is a PNG)"},
    {"only_lower_depths",
     [](Bytes& f) {
         f = make_ico({{16, make_bitmap(16, 24)}, {16, make_bitmap(16, 8)}});
     },
     "no 16x16 32-bit bitmap in the icon file (image 1 (16x16) has 24 bits per pixel, "
     "image 2 (16x16) has 8 bits per pixel)"},
    {"image_shorter_than_a_header", [](Bytes& f) { put32(f, entry_at + 8, 39); },
     "image 1 (16x16) is too short for a bitmap header: 40 bytes needed, 39 present"},
    {"old_core_header", [](Bytes& f) { put32(f, bitmap_at, 12); },
     "image 1 (16x16) has a bitmap header size of 12, which is not between 40 and 1128"},
    {"header_larger_than_image", [](Bytes& f) { put32(f, bitmap_at, 5000); },
     "image 1 (16x16) has a bitmap header size of 5000, which is not between 40 and 1128"},
    {"height_not_doubled", [](Bytes& f) { put32(f, bitmap_at + 8, 16); },
     "image 1 (16x16) has a bitmap of width 16 and height 16, expected 16 and 32"},
    {"top_down_rows", [](Bytes& f) { put32(f, bitmap_at + 8, static_cast<std::uint32_t>(-32)); },
     "image 1 (16x16) has a bitmap of width 16 and height -32, expected 16 and 32"},
    {"width_disagrees_with_directory", [](Bytes& f) { put32(f, bitmap_at + 4, 32); },
     "image 1 (16x16) has a bitmap of width 32 and height 32, expected 16 and 32"},
    {"no_colour_plane", [](Bytes& f) { put16(f, bitmap_at + 12, 0); },
     "image 1 (16x16) has 0 colour planes, expected 1"},
    {"bit_fields", [](Bytes& f) { put32(f, bitmap_at + 16, 3); },
     "image 1 (16x16) uses bitmap compression 3, only uncompressed bitmaps are read"},
    {"mask_missing",
     [](Bytes& f) {
         f.resize(f.size() - 64);
         put32(f, entry_at + 8, 40 + 1024);
     },
     "image 1 (16x16) is too short for its pixels and mask: 1128 bytes needed, 1064 present"},
    {"palette_pushes_pixels_out", [](Bytes& f) { put32(f, bitmap_at + 32, 0xffffffff); },
     "image 1 (16x16) is too short for its pixels and mask: 17179870308 bytes needed, 1128 "
     "present"},
};

INSTANTIATE_TEST_SUITE_P(Table, MalformedIco, testing::ValuesIn(malformed_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IcoReader, every_shorter_prefix_of_a_valid_file_is_refused) {
    const Bytes file = make_ico({{16, make_bitmap(16)}});
    for (std::size_t length = 0; length < file.size(); ++length) {
        const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_FALSE(decode_default_window_icon(prefix)) << length;
    }
}

TEST(IcoReader, load_names_the_file_in_its_errors) {
    const auto missing = load_default_window_icon("/nonexistent/pelmarin/icon.ico");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "/nonexistent/pelmarin/icon.ico: cannot be opened");

    const auto not_an_icon = load_default_window_icon(PELMARIN_ICONS_DIR "/32x32.png");
    ASSERT_FALSE(not_an_icon);
    EXPECT_EQ(
        not_an_icon.error().message.rfind(PELMARIN_ICONS_DIR "/32x32.png: not an icon file", 0), 0u)
        << not_an_icon.error().message;
}

// The reference pixels were decoded from the same files by a separate Python reader at
// build time.
TEST(CommittedIcon, small_image_matches_the_independent_decoding) {
    const auto image = load_default_window_icon(PELMARIN_ICONS_DIR "/icon.ico");
    ASSERT_TRUE(image) << image.error().message;
    ASSERT_EQ(image->pixels.size(), 1024u);
    EXPECT_EQ(image->pixels, read_file(PELMARIN_ICON_REFERENCE_DIR "/ico16.rgba"));
}

// The PNG stores the same picture top-down in RGBA, so comparing with it checks the row
// order and the channel order without relying on any reading of the bitmap layout.
TEST(CommittedIcon, bitmap_of_32_pixels_matches_the_png_of_that_size) {
    const auto image = decode_ico_bitmap(read_file(PELMARIN_ICONS_DIR "/icon.ico"), 32);
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->pixels, read_file(PELMARIN_ICON_REFERENCE_DIR "/png32.rgba"));
}

} // namespace
