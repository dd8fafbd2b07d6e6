// The image module over the system's imaging component, under Wine, with the cases that hold
// on every platform (image_codec_test.cpp) and those of WIC alone.
#include "image_calls.h"
#include "image_samples.h"
#include "oriel/win32/wic_image_codec.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <windows.h>

namespace module_test {

std::shared_ptr<oriel::ImageCodec> codec_under_test() {
    return oriel::win32::make_wic_image_codec();
}

namespace {

// The task pool's threads are in no COM apartment, and a page's thread may be in either kind:
// the codec decodes on each, and leaves each as it found it.
TEST(WicImageCodec, decodes_on_threads_of_either_apartment_and_leaves_them_as_they_were) {
    const oriel::Bytes png = png_of(sample_rgba(), 3, 2);
    for (const DWORD model :
         {DWORD(COINIT_APARTMENTTHREADED), DWORD(COINIT_MULTITHREADED), DWORD(0xFFFF)}) {
        std::thread([&] {
            const bool joined = model != 0xFFFF && SUCCEEDED(CoInitializeEx(nullptr, model));
            auto decoded = codec_under_test()->decode(png);
            ASSERT_TRUE(decoded) << decoded.error().message;
            EXPECT_EQ(decoded->rgba, sample_rgba());
            // Joining again answers whether the thread is still in the apartment it had.
            const HRESULT again = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            if (joined)
                EXPECT_EQ(again, model == COINIT_MULTITHREADED ? S_FALSE : RPC_E_CHANGED_MODE);
            else
                EXPECT_EQ(again, S_OK) << "the codec left the thread in an apartment";
            if (SUCCEEDED(again))
                CoUninitialize();
            if (joined)
                CoUninitialize();
        }).join();
    }
}

} // namespace
} // namespace module_test
namespace module_test {
namespace {

// Icons in the form that Windows Vista brought, a PNG as the entry: the system's decoder reads
// them (GdkPixbuf, on Linux, refuses them).
TEST(WicImageCodec, an_icon_that_holds_a_png_keeps_its_pixels) {
    const auto outcomes =
        run_image_calls(codec_under_test(),
                        {{"plugin:image|from_bytes",
                          {{"bytes", json_bytes(icon_holding(png_of(sample_rgba(), 3, 2), 3, 2))}}},
                         read_rgba});
    ASSERT_EQ(outcomes.size(), 2u);
    ASSERT_TRUE(outcomes[0].ok) << outcomes[0];
    EXPECT_EQ(outcomes[1], bytes_answer(sample_rgba()));
}

// A PNG whose pixel data stops before its last rows is refused, never completed with pixels
// that the data does not hold.
TEST(WicImageCodec, a_png_whose_pixel_data_ends_early_is_refused) {
    oriel::Bytes png = png_of(sample_rgba(), 3, 2);
    // Without the end of the image, the data's check sum and the last row's last pixels.
    png.resize(png.size() - 20);
    const auto outcomes = run_image_calls(
        codec_under_test(), {{"plugin:image|from_bytes", {{"bytes", json_bytes(png)}}}});
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_FALSE(outcomes[0].ok) << outcomes[0];
    EXPECT_TRUE(outcomes[0].value.get<std::string>().starts_with("the image could not be decoded"))
        << outcomes[0];
}

} // namespace
} // namespace module_test
