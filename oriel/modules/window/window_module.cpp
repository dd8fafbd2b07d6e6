#include "oriel/modules/window/window_module.h"

#include "oriel/modules/argument_values.h"
#include "oriel/modules/command_table.h"

#include <vector>

namespace oriel::modules {

namespace {

// The control of the window that the call acts on.
Expected<WindowControl*> target_control(CommandContext& c) {
    auto window = c.target_window();
    if (!window)
        return Unexpected<Error>{window.error()};
    WindowControl* control = (*window)->control();
    if (!control)
        return fail("the window cannot be asked on this platform");
    return control;
}

// A command that reads one fact of the target window.
template <class Read> CommandEntry window_fact(std::string_view name, Read read) {
    return {name, [read](CommandContext& c) -> CommandResult {
                auto control = target_control(c);
                if (!control)
                    return Unexpected<Error>{control.error()};
                return read(**control);
            }};
}

template <class Flag> CommandEntry state_flag(std::string_view name, Flag flag) {
    return window_fact(name,
                       [flag](WindowControl& control) { return Json(control.state().*flag); });
}

Json monitor_or_null(const std::optional<Monitor>& monitor) {
    return monitor ? to_json(*monitor) : Json(nullptr);
}

std::vector<CommandEntry> window_commands() {
    return {
        window_fact("title", [](WindowControl& w) { return Json(w.title()); }),
        window_fact("inner_size", [](WindowControl& w) { return to_json(w.inner_size()); }),
        window_fact("outer_size", [](WindowControl& w) { return to_json(w.outer_size()); }),
        window_fact("inner_position", [](WindowControl& w) { return to_json(w.inner_position()); }),
        window_fact("outer_position", [](WindowControl& w) { return to_json(w.outer_position()); }),
        window_fact("scale_factor", [](WindowControl& w) { return Json(w.scale_factor()); }),
        state_flag("is_fullscreen", &WindowState::fullscreen),
        state_flag("is_maximized", &WindowState::maximized),
        state_flag("is_minimized", &WindowState::minimized),
        state_flag("is_focused", &WindowState::focused),
        state_flag("is_decorated", &WindowState::decorated),
        state_flag("is_resizable", &WindowState::resizable),
        state_flag("is_maximizable", &WindowState::maximizable),
        state_flag("is_minimizable", &WindowState::minimizable),
        state_flag("is_closable", &WindowState::closable),
        state_flag("is_visible", &WindowState::visible),
        state_flag("is_enabled", &WindowState::enabled),
        state_flag("is_always_on_top", &WindowState::always_on_top),
        window_fact(
            "theme",
            [](WindowControl& w) { return Json(w.theme() == Theme::dark ? "dark" : "light"); }),
        window_fact("current_monitor",
                    [](WindowControl& w) { return monitor_or_null(w.current_monitor()); }),
        window_fact("primary_monitor",
                    [](WindowControl& w) { return monitor_or_null(w.primary_monitor()); }),
        window_fact("available_monitors",
                    [](WindowControl& w) {
                        Json list = Json::array();
                        for (const Monitor& monitor : w.available_monitors())
                            list.push_back(to_json(monitor));
                        return list;
                    }),
        {"monitor_from_point",
         [](CommandContext& c) -> CommandResult {
             auto x = required_number(c.arguments, "x");
             if (!x)
                 return fail(x.error());
             auto y = required_number(c.arguments, "y");
             if (!y)
                 return fail(y.error());
             auto control = target_control(c);
             if (!control)
                 return Unexpected<Error>{control.error()};
             return monitor_or_null(monitor_at((*control)->available_monitors(), *x, *y));
         }},
        window_fact("cursor_position",
                    [](WindowControl& w) { return to_json(w.cursor_position()); }),
        {"get_all_windows",
         [](CommandContext& c) -> CommandResult {
             Json labels = Json::array();
             for (Window* window : c.app.windows())
                 labels.push_back(std::string(window->label()));
             return labels;
         }},
        window_fact("internal_toggle_maximize",
                    [](WindowControl& w) {
                        const WindowState state = w.state();
                        // A window that the user may not resize is not resized for a page.
                        if (state.resizable)
                            w.set_maximized(!state.maximized);
                        return Json(nullptr);
                    }),
    };
}

class WindowModule final : public Module {
  public:
    std::string_view name() const override { return "window"; }
    std::string_view page_script() const override { return window_page_script; }
    bool handle(AppHandle& app, const CommandCall& call, Resolver resolver) override {
        return dispatch(table_, app, call, resolver);
    }

  private:
    std::vector<CommandEntry> table_ = window_commands();
};

} // namespace

std::optional<Monitor> monitor_at(const std::vector<Monitor>& monitors, double x, double y) {
    for (const Monitor& monitor : monitors) {
        const double left = monitor.position.x;
        const double top = monitor.position.y;
        if (x >= left && x < left + monitor.size.width && y >= top && y < top + monitor.size.height)
            return monitor;
    }
    return std::nullopt;
}

Json to_json(const PhysicalSize& size) {
    return {{"width", size.width}, {"height", size.height}};
}

Json to_json(const PhysicalPosition& position) {
    return {{"x", position.x}, {"y", position.y}};
}

Json to_json(const Monitor& monitor) {
    return {{"name", monitor.name ? Json(*monitor.name) : Json(nullptr)},
            {"size", to_json(monitor.size)},
            {"position", to_json(monitor.position)},
            {"scale_factor", monitor.scale_factor},
            {"work_area",
             {{"position", to_json(monitor.work_position)}, {"size", to_json(monitor.work_size)}}}};
}

std::unique_ptr<Module> make_window_module() {
    return std::make_unique<WindowModule>();
}

} // namespace oriel::modules
