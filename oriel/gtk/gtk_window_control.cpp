// What the window and web-view modules read and ask of a GTK window. GTK works in
// application pixels; the modules answer in physical pixels, so every size and position is
// multiplied by the scale factor that applies where it is.
#include "oriel/gtk/gtk_backend.h"
#include "oriel/gtk/gtk_close_flow.h"
#include "oriel/gtk/gtk_devtools.h"
#include "oriel/gtk/gtk_page_guard.h"
#include "oriel/gtk/gtk_window.h"

#include <cmath>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace oriel::gtk {

namespace {

std::uint32_t physical(int logical, int scale) {
    return logical > 0 ? static_cast<std::uint32_t>(logical) * static_cast<std::uint32_t>(scale)
                       : 0;
}

PhysicalSize physical_size(int width, int height, int scale) {
    return {physical(width, scale), physical(height, scale)};
}

PhysicalPosition physical_position(int x, int y, int scale) {
    return {x * scale, y * scale};
}

Monitor describe(GdkMonitor* monitor) {
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle geometry{};
    GdkRectangle work{};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work);
    Monitor out;
    if (const char* model = gdk_monitor_get_model(monitor))
        out.name = model;
    out.size = physical_size(geometry.width, geometry.height, scale);
    out.position = physical_position(geometry.x, geometry.y, scale);
    out.scale_factor = scale;
    out.work_size = physical_size(work.width, work.height, scale);
    out.work_position = physical_position(work.x, work.y, scale);
    return out;
}

} // namespace

GdkWindow* GtkShellWindow::native_window() const {
    return window_ ? gtk_widget_get_window(window_) : nullptr;
}

int GtkShellWindow::scale() const {
    return window_ ? gtk_widget_get_scale_factor(window_) : 1;
}

std::string GtkShellWindow::title() {
    const char* text = window_ ? gtk_window_get_title(GTK_WINDOW(window_)) : nullptr;
    return text ? text : "";
}

PhysicalSize GtkShellWindow::inner_size() {
    GdkWindow* native = native_window();
    if (!native)
        return {};
    return physical_size(gdk_window_get_width(native), gdk_window_get_height(native), scale());
}

PhysicalSize GtkShellWindow::outer_size() {
    GdkWindow* native = native_window();
    if (!native)
        return {};
    GdkRectangle frame{};
    gdk_window_get_frame_extents(native, &frame);
    return physical_size(frame.width, frame.height, scale());
}

PhysicalPosition GtkShellWindow::inner_position() {
    GdkWindow* native = native_window();
    if (!native)
        return {};
    int x = 0;
    int y = 0;
    gdk_window_get_origin(native, &x, &y);
    return physical_position(x, y, scale());
}

PhysicalPosition GtkShellWindow::outer_position() {
    GdkWindow* native = native_window();
    if (!native)
        return {};
    GdkRectangle frame{};
    gdk_window_get_frame_extents(native, &frame);
    return physical_position(frame.x, frame.y, scale());
}

double GtkShellWindow::scale_factor() {
    return scale();
}

WindowState GtkShellWindow::state() {
    WindowState state;
    if (!window_)
        return {false, false, false, false, false, false, false, false, false, false, false, false};
    GtkWindow* window = GTK_WINDOW(window_);
    GdkWindow* native = native_window();
    const GdkWindowState flags = native ? gdk_window_get_state(native) : GdkWindowState(0);
    state.fullscreen = flags & GDK_WINDOW_STATE_FULLSCREEN;
    state.maximized = flags & GDK_WINDOW_STATE_MAXIMIZED;
    state.minimized = flags & GDK_WINDOW_STATE_ICONIFIED;
    state.focused = gtk_window_is_active(window);
    state.decorated = gtk_window_get_decorated(window);
    state.resizable = gtk_window_get_resizable(window);
    state.maximizable = maximizable_;
    state.minimizable = minimizable_;
    state.closable = gtk_window_get_deletable(window);
    state.visible = gtk_widget_get_visible(window_) && !(flags & GDK_WINDOW_STATE_WITHDRAWN);
    state.enabled = gtk_widget_get_sensitive(window_);
    state.always_on_top = flags & GDK_WINDOW_STATE_ABOVE;
    return state;
}

Theme GtkShellWindow::theme() {
    return desktop_theme();
}

Theme desktop_theme() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings)
        return Theme::light;
    gboolean prefer_dark = FALSE;
    gchar* theme_name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &theme_name, nullptr);
    const std::string name = theme_name ? theme_name : "";
    g_free(theme_name);
    // Dark variants of GTK themes are named "<theme>-dark" or "<theme>:dark".
    const bool dark_name = name.ends_with("-dark") || name.ends_with(":dark") ||
                           name.ends_with("-Dark") || name.ends_with(":Dark");
    return prefer_dark || dark_name ? Theme::dark : Theme::light;
}

std::optional<Monitor> GtkShellWindow::current_monitor() {
    GdkWindow* native = native_window();
    if (!native)
        return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(native), native);
    if (!monitor)
        return std::nullopt;
    return describe(monitor);
}

std::optional<Monitor> GtkShellWindow::primary_monitor() {
    GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default());
    if (!monitor)
        return std::nullopt;
    return describe(monitor);
}

std::vector<Monitor> GtkShellWindow::available_monitors() {
    GdkDisplay* display = gdk_display_get_default();
    std::vector<Monitor> monitors;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        if (GdkMonitor* monitor = gdk_display_get_monitor(display, i))
            monitors.push_back(describe(monitor));
    }
    return monitors;
}

PhysicalPosition GtkShellWindow::cursor_position() {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer)
        return {};
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return physical_position(x, y, scale());
}

void GtkShellWindow::set_maximized(bool maximized) {
    if (!window_)
        return;
    if (maximized)
        gtk_window_maximize(GTK_WINDOW(window_));
    else
        gtk_window_unmaximize(GTK_WINDOW(window_));
}

void GtkShellWindow::close_kept() {
    if (close_flow_)
        close_flow_->kept();
}

void GtkShellWindow::close() {
    // From the event loop, not from here: the caller may be in the middle of handling a
    // call, and the window's going reaches the shell's modules as an event of its own. It
    // goes the way every close goes, so the page's unload handlers still run.
    backend_.post_to_main([this] {
        if (close_flow_)
            close_flow_->proceed();
    });
}

PhysicalPosition GtkShellWindow::webview_position() {
    if (!window_ || !view_)
        return {};
    int x = 0;
    int y = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(view_), window_, 0, 0, &x, &y);
    return physical_position(x, y, scale());
}

PhysicalSize GtkShellWindow::webview_size() {
    if (!view_)
        return {};
    return physical_size(gtk_widget_get_allocated_width(GTK_WIDGET(view_)),
                         gtk_widget_get_allocated_height(GTK_WIDGET(view_)), scale());
}

bool GtkShellWindow::devtools_allowed() {
    return view_ && gtk::devtools_allowed(view_);
}

void GtkShellWindow::toggle_devtools() {
    if (view_)
        gtk::toggle_devtools(view_);
}

} // namespace oriel::gtk

namespace oriel::gtk {

bool GtkShellWindow::report(WindowEvent event) {
    event.window_label = label_;
    event.webview_label = label_;
    bool prevented = false;
    if (services_.window_event)
        backend_.guarded([&] { prevented = services_.window_event(event); });
    return prevented;
}

void GtkShellWindow::connect_window_events() {
    g_signal_connect(window_, "configure-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, GtkShellWindow* self) -> gboolean {
                         self->on_configured();
                         return FALSE;
                     }),
                     this);
    g_signal_connect(window_, "focus-in-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, GtkShellWindow* self) -> gboolean {
                         self->report({WindowEvent::Kind::focused});
                         return FALSE;
                     }),
                     this);
    g_signal_connect(window_, "focus-out-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, GtkShellWindow* self) -> gboolean {
                         self->report({WindowEvent::Kind::blurred});
                         return FALSE;
                     }),
                     this);
    g_signal_connect(window_, "notify::scale-factor",
                     G_CALLBACK(+[](GObject*, GParamSpec*, GtkShellWindow* self) {
                         WindowEvent event{WindowEvent::Kind::scale_factor_changed};
                         event.scale_factor = self->scale();
                         event.size = self->inner_size();
                         self->report(event);
                     }),
                     this);
    if (GtkSettings* settings = gtk_settings_get_default()) {
        last_theme_ = desktop_theme();
        const auto changed = +[](GObject*, GParamSpec*, GtkShellWindow* self) {
            const Theme now = desktop_theme();
            if (now == self->last_theme_)
                return;
            self->last_theme_ = now;
            WindowEvent event{WindowEvent::Kind::theme_changed};
            event.theme = now;
            self->report(event);
        };
        g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(changed),
                         this);
        g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(changed), this);
    }
}

void GtkShellWindow::disconnect_window_events() {
    if (GtkSettings* settings = gtk_settings_get_default())
        g_signal_handlers_disconnect_by_data(settings, this);
}

void GtkShellWindow::on_configured() {
    for (const WindowEvent& event : geometry_.changed(inner_size(), inner_position()))
        report(event);
}

} // namespace oriel::gtk
