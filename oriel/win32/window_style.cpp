#include "oriel/win32/window_style.h"

#include <cmath>

namespace oriel::win32 {

namespace {

int physical(double logical, double scale) {
    return static_cast<int>(std::lround(logical * scale));
}

} // namespace

WindowStyle window_style(const WindowSpec& window_spec) {
    WindowStyle result;
    // The web view is a child window; the frame must not paint over it.
    result.style = style::clip_children;
    if (window_spec.fullscreen || !window_spec.decorations) {
        result.style |= style::popup;
    } else {
        result.style |= style::caption | style::system_menu;
        if (window_spec.resizable)
            result.style |= style::thick_frame;
    }
    // The caption buttons, and the taskbar's minimise and maximise for a frameless window.
    if (window_spec.minimizable)
        result.style |= style::minimize_box;
    if (window_spec.maximizable && window_spec.resizable)
        result.style |= style::maximize_box;

    if (window_spec.always_on_top)
        result.ex_style |= ex_style::topmost;
    if (window_spec.skip_taskbar)
        result.ex_style |= ex_style::tool_window;
    else
        result.ex_style |= ex_style::app_window;
    if (!window_spec.focusable)
        result.ex_style |= ex_style::no_activate;
    return result;
}

Placement placement(const WindowSpec& window_spec, const Rect& frame, const Rect& work_area,
                    double scale) {
    Placement result;
    result.width = physical(window_spec.width, scale) + frame.width();
    result.height = physical(window_spec.height, scale) + frame.height();
    if (window_spec.fullscreen) {
        result.system_position = false;
        result.x = work_area.left;
        result.y = work_area.top;
        result.width = work_area.width();
        result.height = work_area.height();
    } else if (window_spec.x && window_spec.y) {
        result.system_position = false;
        result.x = physical(*window_spec.x, scale);
        result.y = physical(*window_spec.y, scale);
    } else if (window_spec.center) {
        result.system_position = false;
        result.x = work_area.left + (work_area.width() - result.width) / 2;
        result.y = work_area.top + (work_area.height() - result.height) / 2;
    }
    return result;
}

TrackLimits track_limits(const WindowSpec& window_spec, const Rect& frame, double scale) {
    TrackLimits limits;
    if (window_spec.min_width)
        limits.min_width = physical(*window_spec.min_width, scale) + frame.width();
    if (window_spec.min_height)
        limits.min_height = physical(*window_spec.min_height, scale) + frame.height();
    if (window_spec.max_width)
        limits.max_width = physical(*window_spec.max_width, scale) + frame.width();
    if (window_spec.max_height)
        limits.max_height = physical(*window_spec.max_height, scale) + frame.height();
    if (!window_spec.resizable) {
        // A window that cannot be resized keeps the size it opens with.
        limits.min_width = limits.max_width = physical(window_spec.width, scale) + frame.width();
        limits.min_height = limits.max_height =
            physical(window_spec.height, scale) + frame.height();
    }
    return limits;
}

} // namespace oriel::win32
