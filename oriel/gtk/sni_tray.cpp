#include "oriel/gtk/sni_tray.h"

#include "oriel/gtk/dbus_menu.h"
#include "oriel/gtk/glib_ptr.h"
#include "oriel/gtk/gtk_menu.h"
#include "oriel/gtk/gtk_window.h"

#include <gio/gio.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <unistd.h>

namespace oriel::gtk {

namespace {

constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* menu_path = "/MenuBar";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";

constexpr const char* item_xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* interface_info() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(item_xml, nullptr);
    return node ? node->interfaces[0] : nullptr;
}

// The protocol's pixmaps: ARGB32 in network byte order.
GVariant* pixmaps(const std::optional<MenuIcon>& icon) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    if (icon) {
        std::vector<std::uint8_t> argb(icon->rgba.size());
        for (std::size_t i = 0; i + 3 < icon->rgba.size(); i += 4) {
            argb[i] = icon->rgba[i + 3];
            argb[i + 1] = icon->rgba[i];
            argb[i + 2] = icon->rgba[i + 1];
            argb[i + 3] = icon->rgba[i + 2];
        }
        GVariant* bytes =
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
        g_variant_builder_add(&builder, "(ii@ay)", static_cast<gint32>(icon->width),
                              static_cast<gint32>(icon->height), bytes);
    }
    return g_variant_builder_end(&builder);
}

class StatusNotifierIcon final : public TrayIcon {
  public:
    StatusNotifierIcon(std::string id, TrayCallbacks callbacks)
        : id_(std::move(id)), callbacks_(std::move(callbacks)),
          menu_([this](const MenuView& item) { choose(item); }) {}

    Expected<void> start() {
        // A connection of its own, so that every icon has the protocol's one object path.
        GError* raw = nullptr;
        GUniquePtr<gchar> address(
            g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
        GErrorPtr error(raw);
        raw = nullptr;
        if (address)
            connection_ = GRef<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
                address.get(),
                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &raw));
        if (raw)
            error.reset(raw);
        if (!connection_)
            return fail(std::string("the session bus cannot be reached: ") +
                        (error ? error->message : "unknown error"));
        static const GDBusInterfaceVTable vtable{
            &StatusNotifierIcon::on_method, &StatusNotifierIcon::on_property, nullptr, {}};
        raw = nullptr;
        registration_ = g_dbus_connection_register_object(
            connection_.get(), item_path, interface_info(), &vtable, this, nullptr, &raw);
        error.reset(raw);
        if (!registration_)
            return fail(std::string("the tray icon cannot be offered on the bus: ") +
                        (error ? error->message : "unknown error"));
        if (auto exported = menu_.export_on(connection_.get(), menu_path); !exported)
            return exported;
        static unsigned counter = 0;
        bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
                    std::to_string(++counter);
        // The watcher is told of the icon once both the icon's name is owned and a watcher
        // is there; a watcher that comes later, or comes back, learns of it then.
        owner_ = g_bus_own_name_on_connection(
            connection_.get(), bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
            +[](GDBusConnection*, const gchar*, gpointer self) {
                auto* icon = static_cast<StatusNotifierIcon*>(self);
                icon->name_owned_ = true;
                icon->register_with_watcher();
            },
            nullptr, this, nullptr);
        watch_ = g_bus_watch_name_on_connection(
            connection_.get(), watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
            +[](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
                auto* icon = static_cast<StatusNotifierIcon*>(self);
                icon->watcher_present_ = true;
                icon->register_with_watcher();
            },
            +[](GDBusConnection*, const gchar*, gpointer self) {
                static_cast<StatusNotifierIcon*>(self)->watcher_present_ = false;
            },
            this, nullptr);
        return {};
    }

    ~StatusNotifierIcon() override {
        if (watch_)
            g_bus_unwatch_name(watch_);
        if (owner_)
            g_bus_unown_name(owner_);
        if (registration_)
            g_dbus_connection_unregister_object(connection_.get(), registration_);
        menu_.unexport();
        if (connection_)
            g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
        if (popup_)
            gtk_widget_destroy(popup_);
        if (hooks_) {
            hooks_->activated = nullptr;
            hooks_->predefined = nullptr;
        }
    }

    void set_icon(std::optional<MenuIcon> icon) override {
        icon_ = std::move(icon);
        signal("NewIcon", nullptr);
    }
    void set_tooltip(std::optional<std::string> tooltip) override {
        tooltip_ = tooltip.value_or("");
        signal("NewToolTip", nullptr);
    }
    void set_title(std::optional<std::string> title) override {
        title_ = title.value_or("");
        signal("NewTitle", nullptr);
    }
    void set_visible(bool visible) override {
        visible_ = visible;
        signal("NewStatus", g_variant_new("(s)", status()));
    }
    void set_menu_on_left_click(bool on_left_click) override { menu_on_left_ = on_left_click; }
    void set_menu(std::optional<MenuView> menu) override { menu_.set_menu(menu); }

  private:
    const char* status() const { return visible_ ? "Active" : "Passive"; }

    void signal(const char* name, GVariant* parameters) {
        if (!connection_)
            return;
        g_dbus_connection_emit_signal(connection_.get(), nullptr, item_path, item_interface, name,
                                      parameters, nullptr);
    }

    void register_with_watcher() {
        if (!name_owned_ || !watcher_present_)
            return;
        g_dbus_connection_call(connection_.get(), watcher_name, watcher_path, watcher_name,
                               "RegisterStatusNotifierItem",
                               g_variant_new("(s)", bus_name_.c_str()), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    }

    void clicked(TrayClick::Button button, int x, int y) {
        if (callbacks_.clicked)
            callbacks_.clicked({TrayClick::Kind::click, button, {x, y}});
    }

    bool has_menu() const { return menu_.menu() && !menu_.menu()->items.empty(); }

    // Outside a window, Quit and About are the predefined items with something to act on.
    static void run_predefined(PredefinedItem item, const AboutInfo& about) {
        if (item == PredefinedItem::quit)
            GtkShellWindow::close_every_window();
        else if (item == PredefinedItem::about)
            show_about_dialog(about, nullptr);
    }

    // An item chosen in the tray's own drawing of the menu, read over the bus.
    void choose(const MenuView& item) {
        if (item.predefined != PredefinedItem::none)
            return run_predefined(item.predefined, item.about);
        if (callbacks_.menu_activated)
            callbacks_.menu_activated(item.id, item.kind == MenuItemKind::check && !item.checked);
    }

    void show_menu(int x, int y) {
        if (!has_menu())
            return;
        if (!hooks_) {
            hooks_ = std::make_shared<MenuHooks>();
            hooks_->activated = [this](const std::string& id, bool checked) {
                if (callbacks_.menu_activated)
                    callbacks_.menu_activated(id, checked);
            };
            hooks_->predefined = &StatusNotifierIcon::run_predefined;
        }
        if (popup_)
            gtk_widget_destroy(popup_);
        popup_ = gtk_menu_new();
        fill_menu(popup_, menu_.menu()->items, nullptr, hooks_);
        GdkWindow* root = gdk_get_default_root_window();
        GdkRectangle point{x, y, 1, 1};
        gtk_menu_popup_at_rect(GTK_MENU(popup_), root, &point, GDK_GRAVITY_NORTH_WEST,
                               GDK_GRAVITY_NORTH_WEST, nullptr);
    }

    static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<StatusNotifierIcon*>(data);
        const std::string name(method);
        if (name == "Scroll") {
            gint32 delta = 0;
            const gchar* orientation = nullptr;
            g_variant_get(parameters, "(i&s)", &delta, &orientation);
            const auto kind = scroll_orientation(orientation);
            if (!kind)
                return g_dbus_method_invocation_return_error(
                    invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                    "the orientation of a scroll is \"vertical\" or \"horizontal\", not \"%s\"",
                    orientation);
            g_dbus_method_invocation_return_value(invocation, nullptr);
            if (self->callbacks_.scrolled)
                self->callbacks_.scrolled({delta, *kind});
            return;
        }
        gint32 x = 0;
        gint32 y = 0;
        g_variant_get(parameters, "(ii)", &x, &y);
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (name == "Activate") {
            if (self->menu_on_left_ && self->has_menu())
                self->show_menu(x, y);
            self->clicked(TrayClick::Button::left, x, y);
        } else if (name == "SecondaryActivate") {
            self->clicked(TrayClick::Button::middle, x, y);
        } else if (name == "ContextMenu") {
            // A tray that calls this draws no menu of its own, even when it could read ours.
            self->show_menu(x, y);
            self->clicked(TrayClick::Button::right, x, y);
        }
    }

    static std::optional<TrayScroll::Orientation> scroll_orientation(const gchar* name) {
        if (g_ascii_strcasecmp(name, "vertical") == 0)
            return TrayScroll::Orientation::vertical;
        if (g_ascii_strcasecmp(name, "horizontal") == 0)
            return TrayScroll::Orientation::horizontal;
        return std::nullopt;
    }

    static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* property, GError**, gpointer data) {
        auto* self = static_cast<StatusNotifierIcon*>(data);
        const std::string name(property);
        if (name == "Category")
            return g_variant_new_string("ApplicationStatus");
        if (name == "Id")
            return g_variant_new_string(self->id_.c_str());
        if (name == "Title")
            return g_variant_new_string(self->title_.c_str());
        if (name == "Status")
            return g_variant_new_string(self->status());
        if (name == "WindowId")
            return g_variant_new_int32(0);
        if (name == "IconPixmap")
            return pixmaps(self->icon_);
        if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap")
            return pixmaps(std::nullopt);
        if (name == "ToolTip")
            return g_variant_new("(s@a(iiay)ss)", "", pixmaps(std::nullopt), self->tooltip_.c_str(),
                                 "");
        if (name == "ItemIsMenu")
            return g_variant_new_boolean(self->menu_on_left_ && self->has_menu());
        if (name == "Menu")
            return g_variant_new_object_path(menu_path);
        return g_variant_new_string("");
    }

    std::string id_;
    TrayCallbacks callbacks_;
    GRef<GDBusConnection> connection_;
    unsigned registration_ = 0;
    unsigned owner_ = 0;
    unsigned watch_ = 0;
    std::string bus_name_;
    std::optional<MenuIcon> icon_;
    std::string tooltip_;
    std::string title_;
    bool visible_ = true;
    bool menu_on_left_ = true;
    bool name_owned_ = false;
    bool watcher_present_ = false;
    GtkWidget* popup_ = nullptr;
    std::shared_ptr<MenuHooks> hooks_;
    DbusMenuServer menu_;
};

class StatusNotifierTray final : public TrayPlatform {
  public:
    Expected<std::unique_ptr<TrayIcon>> create(const std::string& id,
                                               TrayCallbacks callbacks) override {
        auto icon = std::make_unique<StatusNotifierIcon>(id, std::move(callbacks));
        if (auto started = icon->start(); !started)
            return Unexpected<Error>{started.error()};
        return std::unique_ptr<TrayIcon>(std::move(icon));
    }
};

} // namespace

std::shared_ptr<TrayPlatform> make_status_notifier_tray() {
    return std::make_shared<StatusNotifierTray>();
}

} // namespace oriel::gtk
