#pragma once

#include "oriel/core/drop.h"
#include "oriel/core/menu_model.h"
#include "oriel/core/window_spec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace oriel {

// Sizes and positions in the screen's physical pixels.
struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};

struct Monitor {
    std::optional<std::string> name;
    PhysicalSize size;
    PhysicalPosition position;
    double scale_factor = 1;
    // The part of the monitor that windows may use: without panels and docks.
    PhysicalPosition work_position;
    PhysicalSize work_size;
    bool operator==(const Monitor&) const = default;
};

// What a window is now, as the window system reports it.
struct WindowState {
    bool fullscreen = false;
    bool maximized = false;
    bool minimized = false;
    bool focused = false;
    bool decorated = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool visible = true;
    bool enabled = true;
    bool always_on_top = false;
    bool operator==(const WindowState&) const = default;
};

// What the window and web-view modules read and ask of one native window. Each backend
// implements it with its window system's own calls; the modules hold the decisions (which
// monitor holds a point, when a toggle applies) so that a second platform adds only these
// facts. Main thread only.
class WindowControl {
  public:
    virtual ~WindowControl() = default;

    virtual std::string title() = 0;
    // The size of the content area and of the whole window with its frame.
    virtual PhysicalSize inner_size() = 0;
    virtual PhysicalSize outer_size() = 0;
    // The top-left corner of the content area and of the frame, on the virtual screen.
    virtual PhysicalPosition inner_position() = 0;
    virtual PhysicalPosition outer_position() = 0;
    virtual double scale_factor() = 0;
    virtual WindowState state() = 0;
    // The desktop's colour preference as it applies to this window.
    virtual Theme theme() = 0;

    virtual std::optional<Monitor> current_monitor() = 0;
    virtual std::optional<Monitor> primary_monitor() = 0;
    virtual std::vector<Monitor> available_monitors() = 0;
    virtual PhysicalPosition cursor_position() = 0;

    virtual void set_maximized(bool maximized) = 0;
    // Closes the window as if the user's close request had been let through. The window goes
    // from the event loop, after the caller has returned.
    virtual void close() = 0;
    // The shell's close listeners answered a close request by keeping the window, so the
    // close they held is over.
    virtual void close_kept() {}

    // The web view's place and size within the window's content area.
    virtual PhysicalPosition webview_position() = 0;
    virtual PhysicalSize webview_size() = 0;
    // Whether the window's settings allow the web inspector, and showing or hiding it.
    virtual bool devtools_allowed() = 0;
    virtual void toggle_devtools() = 0;

    // Shows `bar` as the window's menu bar, above the web view, in place of any earlier one,
    // or removes the bar when `bar` is empty. The bar takes its height from the content area, so
    // the inner size stays the window's content size and the web view's size shrinks by the bar's
    // height. Activating an item reports a menu_activated event; predefined items act by
    // themselves.
    virtual void set_menu_bar(std::optional<MenuView> bar) = 0;
    // Opens `menu` as a context menu at `at` (logical pixels in the web view), or at the
    // cursor without it. It closes when an item is chosen or the user clicks elsewhere.
    virtual void popup_menu(const MenuView& menu, std::optional<PhysicalPosition> at) = 0;
};

// A window event that the backend reports to the shell, on the main thread.
struct WindowEvent {
    enum class Kind {
        resized,
        moved,
        focused,
        blurred,
        scale_factor_changed,
        theme_changed,
        close_requested,
        destroyed,
        // The web view of that label has started showing a new document.
        document_replaced,
        // Files or links were dropped on the web view and the shell handled the drop.
        dropped,
        // The user chose the menu item `item_id` in this window; `checked` is a check item's
        // state after the choice.
        menu_activated,
    };
    WindowEvent(Kind event_kind) : kind(event_kind) {}

    Kind kind;
    std::string window_label;
    std::string webview_label;
    PhysicalSize size;
    PhysicalPosition position;
    double scale_factor = 1;
    Theme theme = Theme::light;
    // For a drop: what was dropped, at a place in the web view in physical pixels.
    Drop drop;
    std::string item_id;
    bool checked = false;
};

} // namespace oriel
