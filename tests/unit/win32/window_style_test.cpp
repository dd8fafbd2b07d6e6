// How the Win32 backend turns window settings into styles, placement and size limits.
#include "oriel/win32/window_style.h"

#include <gtest/gtest.h>

namespace oriel::win32 {
namespace {

WindowSpec main_window() {
    WindowSpec window_spec;
    window_spec.label = "main";
    window_spec.width = 600;
    window_spec.height = 700;
    window_spec.min_width = 400;
    window_spec.min_height = 550;
    window_spec.title = "Vornhale Pelmarin";
    return window_spec;
}

constexpr std::uint32_t framed = style::clip_children | style::caption | style::system_menu;

struct StyleCase {
    const char* name;
    void (*change)(WindowSpec&);
    WindowStyle expected;
};

class WindowStyleTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(WindowStyleTest, styles) {
    WindowSpec window_spec = main_window();
    GetParam().change(window_spec);
    EXPECT_EQ(window_style(window_spec), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, WindowStyleTest,
    ::testing::Values(
        StyleCase{"main",
                  [](WindowSpec&) {},
                  {framed | style::thick_frame | style::minimize_box | style::maximize_box,
                   ex_style::app_window}},
        StyleCase{"not_resizable",
                  [](WindowSpec& s) { s.resizable = false; },
                  {framed | style::minimize_box, ex_style::app_window}},
        StyleCase{"not_minimizable",
                  [](WindowSpec& s) { s.minimizable = false; },
                  {framed | style::thick_frame | style::maximize_box, ex_style::app_window}},
        StyleCase{"not_maximizable",
                  [](WindowSpec& s) { s.maximizable = false; },
                  {framed | style::thick_frame | style::minimize_box, ex_style::app_window}},
        StyleCase{"undecorated",
                  [](WindowSpec& s) { s.decorations = false; },
                  {style::clip_children | style::popup | style::minimize_box | style::maximize_box,
                   ex_style::app_window}},
        StyleCase{"fullscreen",
                  [](WindowSpec& s) { s.fullscreen = true; },
                  {style::clip_children | style::popup | style::minimize_box | style::maximize_box,
                   ex_style::app_window}},
        StyleCase{"always_on_top",
                  [](WindowSpec& s) { s.always_on_top = true; },
                  {framed | style::thick_frame | style::minimize_box | style::maximize_box,
                   ex_style::app_window | ex_style::topmost}},
        StyleCase{"skip_taskbar",
                  [](WindowSpec& s) { s.skip_taskbar = true; },
                  {framed | style::thick_frame | style::minimize_box | style::maximize_box,
                   ex_style::tool_window}},
        StyleCase{"not_focusable",
                  [](WindowSpec& s) { s.focusable = false; },
                  {framed | style::thick_frame | style::minimize_box | style::maximize_box,
                   ex_style::app_window | ex_style::no_activate}}),
    [](const auto& info) { return std::string(info.param.name); });

// A frame of 8 pixels at the sides and the bottom and 31 at the top, as a resizable window
// with a caption gets at 96 dots per inch.
constexpr Rect frame{-8, -31, 8, 8};
constexpr Rect work_area{0, 0, 1920, 1040};

TEST(WindowPlacement, inner_size_becomes_the_client_area_and_the_system_places_the_window) {
    const Placement where = placement(main_window(), frame, work_area, 1.0);
    EXPECT_TRUE(where.system_position);
    EXPECT_EQ(where.width, 616);
    EXPECT_EQ(where.height, 739);
}

TEST(WindowPlacement, sizes_follow_the_scale) {
    const Placement where = placement(main_window(), frame, work_area, 1.5);
    EXPECT_EQ(where.width, 900 + 16);
    EXPECT_EQ(where.height, 1050 + 39);
}

TEST(WindowPlacement, centred_in_the_work_area) {
    WindowSpec window_spec = main_window();
    window_spec.center = true;
    const Placement where = placement(window_spec, frame, work_area, 1.0);
    EXPECT_FALSE(where.system_position);
    EXPECT_EQ(where.x, (1920 - 616) / 2);
    EXPECT_EQ(where.y, (1040 - 739) / 2);
}

TEST(WindowPlacement, a_position_wins_over_centring_and_needs_both_coordinates) {
    WindowSpec window_spec = main_window();
    window_spec.center = true;
    window_spec.x = 10;
    window_spec.y = 20;
    const Placement where = placement(window_spec, frame, work_area, 2.0);
    EXPECT_EQ(where.x, 20);
    EXPECT_EQ(where.y, 40);
    window_spec.center = false;
    window_spec.y.reset();
    EXPECT_TRUE(placement(window_spec, frame, work_area, 1.0).system_position);
}

TEST(WindowPlacement, fullscreen_covers_the_work_area) {
    WindowSpec window_spec = main_window();
    window_spec.fullscreen = true;
    const Placement where = placement(window_spec, {}, work_area, 1.0);
    EXPECT_EQ((std::array{where.x, where.y, where.width, where.height}),
              (std::array{0, 0, 1920, 1040}));
}

TEST(TrackLimits, minimum_is_the_inner_minimum_plus_the_frame_and_there_is_no_maximum) {
    EXPECT_EQ(track_limits(main_window(), frame, 1.0), (TrackLimits{416, 589, 0, 0}));
}

TEST(TrackLimits, maximum_when_set) {
    WindowSpec window_spec = main_window();
    window_spec.max_width = 1000;
    window_spec.max_height = 900;
    EXPECT_EQ(track_limits(window_spec, frame, 1.0), (TrackLimits{416, 589, 1016, 939}));
}

TEST(TrackLimits, a_window_that_cannot_be_resized_keeps_its_size) {
    WindowSpec window_spec = main_window();
    window_spec.resizable = false;
    EXPECT_EQ(track_limits(window_spec, frame, 1.0), (TrackLimits{616, 739, 616, 739}));
}

} // namespace
} // namespace oriel::win32
