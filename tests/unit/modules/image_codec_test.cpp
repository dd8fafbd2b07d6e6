// The image codec's cases that hold on every platform, over the codec of the test program's
// platform (codec_under_test): pictures the test builds itself, sample files of every JPEG
// coding, and refusals.
#include "image_calls.h"
#include "image_samples.h"

#include <array>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace module_test {

std::shared_ptr<oriel::ImageCodec> codec_under_test();

namespace {

std::vector<Outcome> run_calls(std::vector<CallSpec> calls) {
    return run_image_calls(codec_under_test(), std::move(calls));
}

std::string sample_path(const char* file) {
    return std::string(PELMARIN_IMAGE_SAMPLES "/") + file;
}

TEST(ImageCodec, png_and_ico_keep_every_pixel_and_its_alpha) {
    for (const oriel::Bytes& encoded :
         {png_of(sample_rgba(), 3, 2), icon_of(sample_rgba(), 3, 2)}) {
        const auto outcomes = run_calls(
            {{"plugin:image|from_bytes", {{"bytes", json_bytes(encoded)}}}, read_size, read_rgba});
        ASSERT_EQ(outcomes.size(), 3u);
        ASSERT_TRUE(outcomes[0].ok) << outcomes[0];
        EXPECT_EQ(outcomes[1], resolved({{"width", 3}, {"height", 2}}));
        EXPECT_EQ(outcomes[2], bytes_answer(sample_rgba()));
    }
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
    const auto outcomes = run_calls(
        {{"plugin:image|from_path", {{"path", sample_path(sample.file)}}}, read_size, read_rgba});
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

struct RefusedData {
    const char* name;
    oriel::Bytes bytes;
    std::string text_start;
};

class RefusedImageData : public testing::TestWithParam<RefusedData> {};

TEST_P(RefusedImageData, fails_with_a_clear_text) {
    const auto outcomes =
        run_calls({{"plugin:image|from_bytes", {{"bytes", json_bytes(GetParam().bytes)}}}});
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_FALSE(outcomes[0].ok) << outcomes[0];
    const std::string text = outcomes[0].value.get<std::string>();
    EXPECT_EQ(text.substr(0, GetParam().text_start.size()), GetParam().text_start) << text;
}

oriel::Bytes first_half(oriel::Bytes bytes) {
    bytes.resize(bytes.size() / 2);
    return bytes;
}

oriel::Bytes sample(const char* file) {
    std::ifstream in(sample_path(file), std::ios::binary);
    return oriel::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedImageData,
    testing::Values(
        RefusedData{
            "gif", {'G', 'I', 'F', '8', '9', 'a'}, "the data is not a PNG, JPEG or ICO image"},
        RefusedData{"bmp", {'B', 'M', 0, 0, 0, 0}, "the data is not a PNG, JPEG or ICO image"},
        RefusedData{"empty", {}, "the data is not a PNG, JPEG or ICO image"},
        RefusedData{"huge_png", png_header(20000, 20000),
                    "the image of 20000 x 20000 pixels is larger than"},
        RefusedData{"huge_progressive_jpeg", huge_progressive_jpeg(),
                    "the image of 28432 x 26979 pixels is larger than"},
        RefusedData{"truncated_jpeg", first_half(sample("gradient.jpg")),
                    "the image could not be decoded: the data ends early"},
        // Found by fuzzing: an arithmetic-coded JPEG whose data ends right after its scan
        // header. GdkPixbuf's loader went on decoding after libjpeg had given up, and
        // libjpeg's arithmetic decoder, left half set up, never returned.
        RefusedData{"jpeg_ends_in_arithmetic_scan", sample("jpeg_close_never_returns"),
                    "the image could not be decoded: the data ends early"},
        RefusedData{"jpeg_many_scans", sample("many_scans.jpg"),
                    "the image could not be decoded: it has more than 100 scans"}),
    [](const testing::TestParamInfo<RefusedData>& info) { return std::string(info.param.name); });

TEST(ImageCodec, a_folder_is_not_an_image_file) {
    const auto outcomes =
        run_calls({{"plugin:image|from_path", {{"path", PELMARIN_IMAGE_SAMPLES}}}});
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0], rejected("`" PELMARIN_IMAGE_SAMPLES "` is not a file"));
}

} // namespace
} // namespace module_test
