#include "image_calls.h"
#include "image_samples.h"
#include "oriel/gtk/gdk_pixbuf_codec.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

namespace module_test {
namespace {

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

std::vector<Outcome> run_calls(std::vector<CallSpec> calls) {
    return run_image_calls(oriel::gtk::make_gdk_pixbuf_codec(), std::move(calls));
}

std::vector<Outcome> run_calls_within(std::vector<CallSpec> calls, std::size_t window_bytes) {
    return run_image_calls(oriel::gtk::make_gdk_pixbuf_codec(), std::move(calls), window_bytes);
}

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

TEST(ImageModule, an_image_is_its_documents_and_goes_when_the_document_is_replaced) {
    CallSpec made{"plugin:image|new",
                  {{"rgba", json_bytes(sample_rgba())}, {"width", 3}, {"height", 2}}};
    made.document = 1;
    CallSpec by_maker = read_size;
    by_maker.document = 1;
    CallSpec by_next = read_size;
    by_next.document = 2;
    CallSpec closed_by_next{"plugin:resources|close", {{"rid", "{rid}"}}};
    closed_by_next.document = 2;
    const auto outcomes =
        run_calls({made, by_next, closed_by_next, by_maker, document_replaced, by_maker, by_next});
    ASSERT_EQ(outcomes.size(), 7u);
    ASSERT_TRUE(outcomes[0].ok) << outcomes[0];
    const std::string gone =
        "resource id " + std::to_string(outcomes[0].value.get<std::uint32_t>()) + " not found";
    EXPECT_EQ(outcomes[1], rejected(gone)) << "another document reads it";
    EXPECT_EQ(outcomes[2], rejected(gone)) << "another document closes it";
    EXPECT_EQ(outcomes[3], resolved({{"width", 3}, {"height", 2}}));
    EXPECT_EQ(outcomes[5], rejected(gone)) << "it outlives its document";
    EXPECT_EQ(outcomes[6], rejected(gone));
}

// A window's images hold at most a bound of pixels together, whether made or decoded; what a
// closed image held counts no more. (The program's bound is 512 MiB; the test's is smaller.)
TEST(ImageModule, a_windows_images_are_bounded_in_bytes_together) {
    const CallSpec made{"plugin:image|new",
                        {{"rgba", json_bytes(sample_rgba())}, {"width", 3}, {"height", 2}}};
    const CallSpec decoded{"plugin:image|from_bytes", {{"bytes", json_bytes(encoded("png"))}}};
    const std::size_t one = sample_rgba().size();
    const auto outcomes = run_calls_within(
        {made, decoded, made, decoded, {"plugin:resources|close", {{"rid", "{rid}"}}}, decoded},
        3 * one);
    ASSERT_EQ(outcomes.size(), 6u);
    const std::string refused = "the window's images would hold more than " +
                                std::to_string(3 * one) + " bytes; close some first";
    for (std::size_t i : {0, 1, 2, 5})
        EXPECT_TRUE(outcomes[i].ok) << i << ": " << outcomes[i];
    EXPECT_EQ(outcomes[3], rejected(refused));
    EXPECT_EQ(outcomes[4], resolved(nullptr));
}

TEST(ImageModule, many_decodes_at_once_are_each_answered) {
    ModuleHarness harness = [] {
        std::vector<std::unique_ptr<oriel::Module>> modules;
        auto table = std::make_shared<oriel::modules::ResourceTable>();
        modules.push_back(
            oriel::modules::make_image_module(table, oriel::gtk::make_gdk_pixbuf_codec()));
        return ModuleHarness(std::move(modules));
    }();
    std::vector<Outcome> outcomes;
    const Json png = json_bytes(encoded("png"));
    harness.run([&](ModuleHarness& h) {
        for (int i = 0; i < 10; ++i)
            h.call_async({"plugin:image|from_bytes", {{"bytes", png}}},
                         [&](Outcome outcome) { outcomes.push_back(std::move(outcome)); });
    });
    ASSERT_EQ(outcomes.size(), 10u);
    for (const Outcome& outcome : outcomes)
        EXPECT_TRUE(outcome.ok) << outcome;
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

// What a document makes only it reaches, and it goes when the window's document is replaced;
// what belongs to no document (a tray icon) stays for the window.
TEST(ResourceTable, what_a_document_makes_is_its_own_and_goes_with_it) {
    using oriel::modules::ResourceOwner;
    oriel::modules::ResourceTable table;
    const ResourceOwner first{"main", 1}, next{"main", 2}, window{"main", std::nullopt};
    const auto image = table.add(first, std::make_shared<oriel::modules::Resource>());
    const auto tray = table.add(window, std::make_shared<oriel::modules::Resource>());
    // (who looks, what, whether it is reached)
    const struct {
        const char* who;
        ResourceOwner owner;
        std::uint32_t id;
        bool reached;
    } rows[] = {
        {"the document that made it", first, image, true},
        {"another document", next, image, false},
        {"no document", window, image, false},
        {"a document, for the window's", next, tray, true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(table.find(row.owner, row.id) != nullptr, row.reached) << row.who;
    EXPECT_FALSE(table.close(next, image));
    table.drop_documents("main");
    EXPECT_FALSE(table.find(first, image));
    EXPECT_TRUE(table.find(next, tray));
    EXPECT_EQ(table.size("main"), 1u);
}

} // namespace

std::shared_ptr<oriel::ImageCodec> codec_under_test() {
    return oriel::gtk::make_gdk_pixbuf_codec();
}

} // namespace module_test
