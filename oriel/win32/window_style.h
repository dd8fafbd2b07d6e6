#pragma once

#include "oriel/core/window_spec.h"

#include <cstdint>

// The Win32 window styles that a window's settings ask for: a pure decision over plain numbers,
// so that it is tested without Windows. The values are those of <winuser.h>, which
// win32_window.cpp checks against the real header.
namespace oriel::win32 {

namespace style {
inline constexpr std::uint32_t popup = 0x80000000;
inline constexpr std::uint32_t clip_children = 0x02000000;
inline constexpr std::uint32_t caption = 0x00C00000;
inline constexpr std::uint32_t system_menu = 0x00080000;
inline constexpr std::uint32_t thick_frame = 0x00040000;
inline constexpr std::uint32_t minimize_box = 0x00020000;
inline constexpr std::uint32_t maximize_box = 0x00010000;
} // namespace style

namespace ex_style {
inline constexpr std::uint32_t topmost = 0x00000008;
inline constexpr std::uint32_t tool_window = 0x00000080;
inline constexpr std::uint32_t app_window = 0x00040000;
inline constexpr std::uint32_t no_activate = 0x08000000;
} // namespace ex_style

struct WindowStyle {
    std::uint32_t style = 0;
    std::uint32_t ex_style = 0;

    bool operator==(const WindowStyle&) const = default;
};

WindowStyle window_style(const WindowSpec& window_spec);

// Where a new window goes and how big its frame is, in screen pixels. A window without a
// position and not centred is placed by the system.
struct Placement {
    bool system_position = true;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// `frame` is what the system adds around a client area of the window's style (from
// AdjustWindowRectEx of an empty rectangle: negative left and top); `work_area` is the usable
// part of the monitor the window opens on; `scale` turns logical into physical pixels.
Placement placement(const WindowSpec& window_spec, const Rect& frame, const Rect& work_area,
                    double scale);

// The smallest and largest frame sizes that the settings allow; 0 where there is no limit.
struct TrackLimits {
    int min_width = 0;
    int min_height = 0;
    int max_width = 0;
    int max_height = 0;

    bool operator==(const TrackLimits&) const = default;
};

TrackLimits track_limits(const WindowSpec& window_spec, const Rect& frame, double scale);

} // namespace oriel::win32
