#include "oriel/gtk/dbus_menu.h"

#include <gtk/gtk.h>
#include <limits>
#include <vector>

namespace oriel::gtk {

namespace {

constexpr const char* menu_interface = "com.canonical.dbusmenu";

constexpr const char* menu_xml = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg name="revision" type="u"/>
      <arg name="parent" type="i"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg name="id" type="i"/>
      <arg name="timestamp" type="u"/>
    </signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* interface_info() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(menu_xml, nullptr);
    return node ? node->interfaces[0] : nullptr;
}

std::vector<std::string> strings_of(GVariant* array) {
    std::vector<std::string> strings;
    GVariantIter iter;
    const gchar* text = nullptr;
    g_variant_iter_init(&iter, array);
    while (g_variant_iter_next(&iter, "&s", &text))
        strings.emplace_back(text);
    return strings;
}

std::vector<std::int32_t> ids_of(GVariant* array) {
    gsize count = 0;
    const auto* ids =
        static_cast<const gint32*>(g_variant_get_fixed_array(array, &count, sizeof(gint32)));
    return std::vector<std::int32_t>(ids, ids + count);
}

GVariant* id_array(const std::vector<std::int32_t>& ids) {
    return g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, ids.data(), ids.size(), sizeof(gint32));
}

std::size_t count_items(const MenuView& menu) {
    std::size_t count = menu.items.size();
    for (const MenuView& item : menu.items)
        count += count_items(item);
    return count;
}

void unknown_id(GDBusMethodInvocation* invocation, std::int32_t id) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "no menu item has the id %d", id);
}

} // namespace

DbusMenuServer::DbusMenuServer(Chosen chosen) : chosen_(std::move(chosen)) {}

DbusMenuServer::~DbusMenuServer() {
    unexport();
}

void DbusMenuServer::unexport() {
    if (registration_)
        g_dbus_connection_unregister_object(connection_, registration_);
    registration_ = 0;
}

Expected<void> DbusMenuServer::export_on(GDBusConnection* connection, const std::string& path) {
    static const GDBusInterfaceVTable vtable{
        &DbusMenuServer::on_method, &DbusMenuServer::on_property, nullptr, {}};
    GError* raw = nullptr;
    registration_ = g_dbus_connection_register_object(connection, path.c_str(), interface_info(),
                                                      &vtable, this, nullptr, &raw);
    GErrorPtr error(raw);
    if (!registration_)
        return fail(std::string("the tray menu cannot be offered on the bus: ") +
                    (error ? error->message : "unknown error"));
    connection_ = connection;
    path_ = path;
    return {};
}

void DbusMenuServer::emit(const char* signal, GVariant* parameters) {
    if (!registration_) {
        g_variant_unref(g_variant_ref_sink(parameters));
        return;
    }
    g_dbus_connection_emit_signal(connection_, nullptr, path_.c_str(), menu_interface, signal,
                                  parameters, nullptr);
}

void DbusMenuServer::set_menu(const std::optional<MenuView>& menu) {
    menu_ = menu;
    const MenuView root = menu ? *menu : empty_menu();
    if (layout_.same_items(root)) {
        DbusMenuLayout next(root, layout_.first_id());
        GVariant* changes = layout_.changes_to(next);
        layout_ = std::move(next);
        if (changes)
            emit("ItemsPropertiesUpdated", changes);
        return;
    }
    // Numbers past the last layout's, so that none names two items; they start again only
    // once every number has been used.
    std::int64_t first = std::int64_t(layout_.last_id()) + 1;
    if (first + std::int64_t(count_items(root)) > std::numeric_limits<std::int32_t>::max())
        first = 1;
    layout_ = DbusMenuLayout(root, static_cast<std::int32_t>(first));
    ++revision_;
    emit("LayoutUpdated", g_variant_new("(ui)", revision_, 0));
}

Expected<std::optional<MenuView>> DbusMenuServer::choice(std::int32_t id,
                                                         std::string_view event_id) const {
    const MenuView* item = layout_.item(id);
    if (!item)
        return fail("no menu item has the id " + std::to_string(id));
    // "hovered", "opened" and "closed" only tell what the tray shows.
    if (event_id != "clicked" || id == 0 || !item->enabled || item->kind == MenuItemKind::submenu ||
        item->predefined == PredefinedItem::separator)
        return std::optional<MenuView>();
    MenuView chosen = *item;
    chosen.items.clear();
    return std::optional<MenuView>(std::move(chosen));
}

void DbusMenuServer::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* method, GVariant* parameters,
                               GDBusMethodInvocation* invocation, gpointer data) {
    static_cast<DbusMenuServer*>(data)->call(method, parameters, invocation);
}

void DbusMenuServer::call(const std::string& method, GVariant* parameters,
                          GDBusMethodInvocation* invocation) {
    if (method == "GetLayout") {
        gint32 parent = 0;
        gint32 depth = -1;
        GVariant* names = nullptr;
        g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
        GVariantPtr owned_names(names);
        GVariant* layout = layout_.layout(parent, depth, strings_of(names));
        if (!layout)
            return unknown_id(invocation, parent);
        return g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(u@(ia{sv}av))", revision_, layout));
    }
    if (method == "GetGroupProperties") {
        GVariant* ids = nullptr;
        GVariant* names = nullptr;
        g_variant_get(parameters, "(@ai@as)", &ids, &names);
        GVariantPtr owned_ids(ids);
        GVariantPtr owned_names(names);
        const std::vector<std::string> wanted = strings_of(names);
        // No ids asks for every item; ids not in use are passed over.
        std::vector<std::int32_t> asked = ids_of(ids);
        if (asked.empty())
            asked = layout_.ids();
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ia{sv})"));
        for (const std::int32_t id : asked) {
            if (GVariant* properties = layout_.properties(id, wanted))
                g_variant_builder_add(&builder, "(i@a{sv})", id, properties);
        }
        return g_dbus_method_invocation_return_value(invocation,
                                                     g_variant_new("(a(ia{sv}))", &builder));
    }
    if (method == "GetProperty") {
        gint32 id = 0;
        const gchar* name = nullptr;
        g_variant_get(parameters, "(i&s)", &id, &name);
        GVariant* properties = layout_.properties(id, {});
        if (!properties)
            return unknown_id(invocation, id);
        GVariantPtr value(g_variant_lookup_value(properties, name, nullptr));
        if (!value)
            return g_dbus_method_invocation_return_error(
                invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                "menu item %d has no property \"%s\"", id, name);
        return g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value.get()));
    }
    if (method == "Event") {
        gint32 id = 0;
        const gchar* event_id = nullptr;
        g_variant_get(parameters, "(i&svu)", &id, &event_id, nullptr, nullptr);
        auto chosen = choice(id, event_id);
        if (!chosen)
            return unknown_id(invocation, id);
        g_dbus_method_invocation_return_value(invocation, nullptr);
        // Last, since the choice may change the menu (a check item's state) or close it.
        if (*chosen) {
            const Chosen handler = chosen_;
            handler(**chosen);
        }
        return;
    }
    if (method == "EventGroup") {
        GVariantIter* events = nullptr;
        g_variant_get(parameters, "(a(isvu))", &events);
        std::vector<MenuView> choices;
        std::vector<std::int32_t> errors;
        std::size_t count = 0;
        gint32 id = 0;
        const gchar* event_id = nullptr;
        GVariant* data = nullptr;
        guint32 timestamp = 0;
        while (g_variant_iter_next(events, "(i&svu)", &id, &event_id, &data, &timestamp)) {
            g_variant_unref(data);
            ++count;
            auto chosen = choice(id, event_id);
            if (!chosen)
                errors.push_back(id);
            else if (*chosen)
                choices.push_back(std::move(**chosen));
        }
        g_variant_iter_free(events);
        // As for Event, a group that names no item in use is an error.
        if (count > 0 && errors.size() == count)
            return unknown_id(invocation, errors.front());
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", id_array(errors)));
        const Chosen handler = chosen_;
        for (const MenuView& item : choices)
            handler(item);
        return;
    }
    if (method == "AboutToShow") {
        gint32 id = 0;
        g_variant_get(parameters, "(i)", &id);
        if (!layout_.item(id))
            return unknown_id(invocation, id);
        // Every change is announced as it happens, so the tray's copy is never behind.
        return g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    }
    if (method == "AboutToShowGroup") {
        GVariant* ids = nullptr;
        g_variant_get(parameters, "(@ai)", &ids);
        GVariantPtr owned_ids(ids);
        std::vector<std::int32_t> errors;
        for (const std::int32_t id : ids_of(ids)) {
            if (!layout_.item(id))
                errors.push_back(id);
        }
        return g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(@ai@ai)", id_array({}), id_array(errors)));
    }
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "unknown method %s", method.c_str());
}

GVariant* DbusMenuServer::on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                      const gchar* property, GError**, gpointer) {
    const std::string name(property);
    if (name == "Version")
        return g_variant_new_uint32(3);
    if (name == "TextDirection")
        return g_variant_new_string(gtk_widget_get_default_direction() == GTK_TEXT_DIR_RTL ? "rtl"
                                                                                           : "ltr");
    if (name == "Status")
        return g_variant_new_string("normal");
    if (name == "IconThemePath")
        return g_variant_new_strv(nullptr, 0);
    return nullptr;
}

} // namespace oriel::gtk
