#include "module_harness.h"
#include "oriel/gtk/gdk_pixbuf_codec.h"
#include "oriel/modules/image/image_module.h"
#include "oriel/modules/resources/resources_module.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

namespace module_test {
namespace {

// A 3 x 2 picture with every pixel different and partly transparent pixels.
oriel::Bytes sample_rgba() {
    oriel::Bytes rgba;
    for (int i = 0; i < 6; ++i) {
        rgba.push_back(static_cast<std::uint8_t>(40 * i));
        rgba.push_back(static_cast<std::uint8_t>(255 - 30 * i));
        rgba.push_back(static_cast<std::uint8_t>(7 * i));
        rgba.push_back(static_cast<std::uint8_t>(i % 2 ? 255 : 128));
    }
    return rgba;
}

// The sample encoded by the system's image library, as a page would have it from a file.
oriel::Bytes encoded(const char* format, bool alpha = true) {
    oriel::Bytes rgba = sample_rgba();
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, 3, 2, 12,
                                                 nullptr, nullptr);
    if (!alpha) {
        GdkPixbuf* opaque = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 3, 2);
        gdk_pixbuf_composite_color(pixbuf, opaque, 0, 0, 3, 2, 0, 0, 1, 1, GDK_INTERP_NEAREST, 255,
                                   0, 0, 1, 0, 0);
        g_object_unref(pixbuf);
        pixbuf = opaque;
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, &error, nullptr);
    g_object_unref(pixbuf);
    if (!saved) {
        ADD_FAILURE() << (error ? error->message : "not saved");
        g_clear_error(&error);
        return {};
    }
    oriel::Bytes out(buffer, buffer + size);
    g_free(buffer);
    return out;
}

// The CRC of a PNG chunk (ISO 3309), bit by bit: the test needs only a few.
std::uint32_t png_crc(const oriel::Bytes& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

void put_chunk(oriel::Bytes& png, const char* type, const oriel::Bytes& data) {
    const auto put32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    put32(static_cast<std::uint32_t>(data.size()));
    oriel::Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    put32(png_crc(typed));
}

// A PNG that announces a size and then holds a first chunk of pixel data that is not even
// compressed data: enough for the size check, which must refuse it before any pixel is
// decoded.
oriel::Bytes png_header(std::uint32_t width, std::uint32_t height) {
    oriel::Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    oriel::Bytes header;
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(static_cast<std::uint8_t>(v >> shift));
    header.insert(header.end(), {8, 6, 0, 0, 0});
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", oriel::Bytes(16, 0));
    return png;
}

Json json_bytes(const oriel::Bytes& bytes) {
    return Json(std::vector<int>(bytes.begin(), bytes.end()));
}

// Runs `calls` in order, each made once the one before has been answered, so that a call
// may use an id that an earlier answer gave; `{rid}` in a command's arguments is replaced by
// the last id answered.
std::vector<Outcome> run_calls(std::vector<CallSpec> calls) {
    std::vector<std::unique_ptr<oriel::Module>> modules;
    auto table = std::make_shared<oriel::modules::ResourceTable>();
    modules.push_back(
        oriel::modules::make_image_module(table, oriel::gtk::make_gdk_pixbuf_codec()));
    modules.push_back(oriel::modules::make_resources_module(table));
    ModuleHarness harness(std::move(modules));
    std::vector<Outcome> outcomes;
    std::function<void(std::size_t, Json)> next = [&](std::size_t index, Json rid) {
        if (index == calls.size())
            return;
        CallSpec call = calls[index];
        if (call.args.contains("rid") && call.args["rid"] == "{rid}")
            call.args["rid"] = rid;
        harness.call_async(call, [&, index, rid](Outcome outcome) {
            const Json last = outcome.ok && outcome.value.is_number() ? outcome.value : rid;
            outcomes.push_back(std::move(outcome));
            harness.backend().post_to_main([&, index, last] { next(index + 1, last); });
        });
    };
    harness.run([&](ModuleHarness&) { next(0, nullptr); });
    return outcomes;
}

Outcome bytes_answer(oriel::Bytes bytes) {
    Outcome outcome{true, true, nullptr, std::move(bytes), true};
    return outcome;
}

const CallSpec read_rgba{"plugin:image|rgba", {{"rid", "{rid}"}}};
const CallSpec read_size{"plugin:image|size", {{"rid", "{rid}"}}};

TEST(ImageModule, new_images_give_back_their_bytes_and_size_until_closed) {
    const auto outcomes = run_calls(
        {{"plugin:image|new", {{"rgba", json_bytes(sample_rgba())}, {"width", 3}, {"height", 2}}},
         read_size,
         read_rgba,
         {"plugin:resources|close", {{"rid", "{rid}"}}},
         read_rgba,
         {"plugin:resources|close", {{"rid", "{rid}"}}}});
    ASSERT_EQ(outcomes.size(), 6u);
    ASSERT_TRUE(outcomes[0].ok) << outcomes[0];
    const auto rid = outcomes[0].value.get<std::uint32_t>();
    EXPECT_EQ(outcomes[1], resolved({{"width", 3}, {"height", 2}}));
    EXPECT_EQ(outcomes[2], bytes_answer(sample_rgba()));
    EXPECT_EQ(outcomes[3], resolved(nullptr));
    EXPECT_EQ(outcomes[4], rejected("resource id " + std::to_string(rid) + " not found"));
    EXPECT_EQ(outcomes[5], rejected("resource id " + std::to_string(rid) + " not found"));
}

TEST(ImageModule, decoded_images_round_trip_their_pixels) {
    // PNG and ICO keep every pixel; JPEG is lossy, so only its size is compared.
    for (const char* format : {"png", "ico"}) {
        const auto outcomes =
            run_calls({{"plugin:image|from_bytes", {{"bytes", json_bytes(encoded(format))}}},
                       read_size,
                       read_rgba});
        ASSERT_EQ(outcomes.size(), 3u);
        EXPECT_TRUE(outcomes[0].ok) << format << ": " << outcomes[0];
        EXPECT_EQ(outcomes[1], resolved({{"width", 3}, {"height", 2}})) << format;
        EXPECT_EQ(outcomes[2], bytes_answer(sample_rgba())) << format;
    }
    const auto jpeg =
        run_calls({{"plugin:image|from_bytes", {{"bytes", json_bytes(encoded("jpeg", false))}}},
                   read_size,
                   read_rgba});
    EXPECT_EQ(jpeg[1], resolved({{"width", 3}, {"height", 2}}));
    ASSERT_TRUE(jpeg[2].is_bytes);
    ASSERT_EQ(jpeg[2].bytes.size(), 24u);
    for (std::size_t alpha = 3; alpha < 24; alpha += 4)
        EXPECT_EQ(jpeg[2].bytes[alpha], 255) << "a JPEG is opaque";
}

struct JpegSample {
    const char* file;
    std::uint32_t width;
    std::uint32_t height;
    // The colours of the first pixel and of the last row's first one.
    std::array<int, 3> top;
    std::array<int, 3> bottom;
};

class JpegSamples : public testing::TestWithParam<JpegSample> {};

// Every coding and colour model a JPEG file may use: a gradient from red at the top to blue at
// the bottom (white to black in grey), so that a wrong colour conversion shows.
TEST_P(JpegSamples, decode_to_their_colours) {
    const JpegSample& sample = GetParam();
    const auto outcomes =
        run_calls({{"plugin:image|from_path",
                    {{"path", std::string(PELMARIN_IMAGE_SAMPLES "/") + sample.file}}},
                   read_size,
                   read_rgba});
    ASSERT_EQ(outcomes.size(), 3u);
    ASSERT_TRUE(outcomes[0].ok) << outcomes[0];
    EXPECT_EQ(outcomes[1], resolved({{"width", sample.width}, {"height", sample.height}}));
    ASSERT_TRUE(outcomes[2].is_bytes);
    const oriel::Bytes& rgba = outcomes[2].bytes;
    ASSERT_EQ(rgba.size(), std::size_t{sample.width} * sample.height * 4);
    const std::size_t last_row = std::size_t{sample.width} * (sample.height - 1) * 4;
    for (int channel = 0; channel < 3; ++channel) {
        // JPEG is lossy: near is enough to tell red from blue and an inverted channel.
        EXPECT_NEAR(rgba[channel], sample.top[channel], 40) << "top, channel " << channel;
        EXPECT_NEAR(rgba[last_row + channel], sample.bottom[channel], 40)
            << "bottom, channel " << channel;
    }
    for (std::size_t alpha = 3; alpha < rgba.size(); alpha += 4)
        ASSERT_EQ(rgba[alpha], 255) << "a JPEG is opaque";
}

constexpr std::array<int, 3> red{255, 0, 0};
constexpr std::array<int, 3> blue{0, 0, 255};

INSTANTIATE_TEST_SUITE_P(
    Files, JpegSamples,
    testing::Values(JpegSample{"subsampled.jpg", 12, 10, red, blue},
                    JpegSample{"rgb.jpg", 12, 10, red, blue},
                    JpegSample{"restart.jpg", 12, 10, red, blue},
                    JpegSample{"arithmetic.jpg", 12, 10, red, blue},
                    JpegSample{"arithmetic_progressive.jpg", 12, 10, red, blue},
                    JpegSample{"cmyk.jpg", 12, 10, red, blue},
                    JpegSample{"gray.jpg", 12, 10, {255, 255, 255}, {0, 0, 0}}),
    [](const testing::TestParamInfo<JpegSample>& info) {
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

TEST(ImageModule, from_path_reads_the_file) {
    const std::string path = testing::TempDir() + "/oriel-image-test.png";
    const oriel::Bytes png = encoded("png");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), png.size());
    const auto outcomes = run_calls({{"plugin:image|from_path", {{"path", path}}}, read_rgba});
    std::remove(path.c_str());
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[1], bytes_answer(sample_rgba()));
}

struct RefusedImage {
    const char* name;
    CallSpec call;
    std::string text_start;
};

class RefusedImageCalls : public testing::TestWithParam<RefusedImage> {};

TEST_P(RefusedImageCalls, fail_with_a_clear_text) {
    const auto outcomes = run_calls({GetParam().call});
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_FALSE(outcomes[0].ok) << outcomes[0];
    const std::string text = outcomes[0].value.get<std::string>();
    EXPECT_EQ(text.substr(0, GetParam().text_start.size()), GetParam().text_start) << text;
}

oriel::Bytes truncated(oriel::Bytes image) {
    image.resize(image.size() / 2);
    return image;
}

CallSpec sample_file(const char* file) {
    return {"plugin:image|from_path", {{"path", std::string(PELMARIN_IMAGE_SAMPLES "/") + file}}};
}

// Found by fuzzing: a progressive JPEG of 243 bytes that announces 28432 x 26979 pixels. The
// JPEG loader allocated its 2.3 GB of pixels in the call that announced the size, before the
// refusal could stop it; the fuzz target's memory limit catches that, this row the answer.
oriel::Bytes huge_progressive_jpeg() {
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

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedImageCalls,
    testing::Values(
        RefusedImage{"new_wrong_length",
                     {"plugin:image|new", {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}}},
                     "the RGBA data has 3 bytes, not 4 x 1 x 1 = 4"},
        RefusedImage{"new_zero_size",
                     {"plugin:image|new", {{"rgba", Json::array()}, {"width", 0}, {"height", 5}}},
                     "the image has no pixels"},
        RefusedImage{
            "new_over_the_limit",
            {"plugin:image|new", {{"rgba", Json::array()}, {"width", 100000}, {"height", 1}}},
            "the image of 100000 x 1 pixels is larger than"},
        RefusedImage{
            "new_byte_out_of_range",
            {"plugin:image|new", {{"rgba", {1, 2, 3, 256}}, {"width", 1}, {"height", 1}}},
            "invalid args `rgba` for command `new`: invalid value: integer `256`, expected u8"},
        RefusedImage{
            "new_rgba_text",
            {"plugin:image|new", {{"rgba", "abcd"}, {"width", 1}, {"height", 1}}},
            "invalid args `rgba` for command `new`: invalid type: string \"abcd\", expected "
            "a sequence of bytes"},
        RefusedImage{
            "new_width_negative",
            {"plugin:image|new", {{"rgba", Json::array()}, {"width", -1}, {"height", 1}}},
            "invalid args `width` for command `new`: invalid value: integer `-1`, expected u32"},
        RefusedImage{"from_bytes_not_an_image",
                     {"plugin:image|from_bytes", {{"bytes", {71, 73, 70, 56, 57, 97}}}},
                     "the data is not a PNG, JPEG or ICO image"},
        RefusedImage{"from_bytes_empty",
                     {"plugin:image|from_bytes", {{"bytes", Json::array()}}},
                     "the data is not a PNG, JPEG or ICO image"},
        RefusedImage{
            "from_bytes_truncated",
            {"plugin:image|from_bytes", {{"bytes", json_bytes(truncated(encoded("png")))}}},
            "the image could not be decoded"},
        RefusedImage{
            "from_bytes_truncated_jpeg",
            {"plugin:image|from_bytes", {{"bytes", json_bytes(truncated(encoded("jpeg", false)))}}},
            "the image could not be decoded: the data ends early"},
        // Found by fuzzing: an arithmetic-coded JPEG whose data ends right after its scan
        // header. GdkPixbuf's loader went on decoding after libjpeg had given up, and
        // libjpeg's arithmetic decoder, left half set up, never returned.
        RefusedImage{"from_path_jpeg_ends_in_arithmetic_scan",
                     sample_file("jpeg_close_never_returns"),
                     "the image could not be decoded: the data ends early"},
        RefusedImage{"from_path_jpeg_many_scans", sample_file("many_scans.jpg"),
                     "the image could not be decoded: it has more than 100 scans"},
        RefusedImage{"from_bytes_huge_png",
                     {"plugin:image|from_bytes", {{"bytes", json_bytes(png_header(20000, 20000))}}},
                     "the image of 20000 x 20000 pixels is larger than"},
        RefusedImage{"from_bytes_huge_progressive_jpeg",
                     {"plugin:image|from_bytes", {{"bytes", json_bytes(huge_progressive_jpeg())}}},
                     "the image of 28432 x 26979 pixels is larger than"},
        RefusedImage{"from_bytes_missing",
                     {"plugin:image|from_bytes"},
                     "invalid args `bytes` for command `from_bytes`: command from_bytes missing "
                     "required key bytes"},
        RefusedImage{"from_path_missing_file",
                     {"plugin:image|from_path", {{"path", "/nonexistent/oriel/picture.png"}}},
                     "Error when getting information for file"},
        RefusedImage{
            "from_path_folder", {"plugin:image|from_path", {{"path", "/"}}}, "`/` is not a file"},
        RefusedImage{
            "rgba_unknown", {"plugin:image|rgba", {{"rid", 4242}}}, "resource id 4242 not found"},
        RefusedImage{
            "size_text_rid",
            {"plugin:image|size", {{"rid", "1"}}},
            "invalid args `rid` for command `size`: invalid type: string \"1\", expected u32"},
        RefusedImage{
            "close_unknown", {"plugin:resources|close", {{"rid", 7}}}, "resource id 7 not found"}),
    [](const testing::TestParamInfo<RefusedImage>& info) { return std::string(info.param.name); });

TEST(ResourceTable, ids_belong_to_their_window_and_go_with_it) {
    oriel::modules::ResourceTable table;
    const auto a = table.add("main", std::make_shared<oriel::modules::Resource>());
    const auto b = table.add("other", std::make_shared<oriel::modules::Resource>());
    EXPECT_NE(a, b);
    EXPECT_TRUE(table.find("main", a));
    EXPECT_FALSE(table.find("main", b)) << "another window's resource";
    EXPECT_FALSE(table.close("other", a));
    table.drop_window("main");
    EXPECT_FALSE(table.find("main", a));
    EXPECT_EQ(table.size("other"), 1u);
    EXPECT_GT(table.add("main", std::make_shared<oriel::modules::Resource>()), b)
        << "ids are not reused";
}

} // namespace
} // namespace module_test
