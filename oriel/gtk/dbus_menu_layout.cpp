#include "oriel/gtk/dbus_menu_layout.h"

#include "oriel/gtk/gtk_menu.h"

#include <algorithm>
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace oriel::gtk {

namespace {

// Trays draw menu icons at 16 to 32 pixels; a larger picture only makes every layout the tray
// reads larger.
constexpr int max_icon_side = 64;

// The picture as PNG bytes, as the "icon-data" property carries it; null when it cannot be
// encoded.
GVariant* png_of(const MenuIcon& icon) {
    if (icon.width == 0 || icon.height == 0 ||
        icon.rgba.size() != std::size_t(icon.width) * icon.height * 4)
        return nullptr;
    GBytesPtr bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
    auto pixbuf = GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
        static_cast<int>(icon.height), static_cast<int>(icon.width) * 4));
    if (!pixbuf)
        return nullptr;
    const int width = static_cast<int>(icon.width);
    const int height = static_cast<int>(icon.height);
    if (width > max_icon_side || height > max_icon_side) {
        const double scale = double(max_icon_side) / std::max(width, height);
        pixbuf = GRef<GdkPixbuf>::adopt(
            gdk_pixbuf_scale_simple(pixbuf.get(), std::max(1, int(width * scale)),
                                    std::max(1, int(height * scale)), GDK_INTERP_BILINEAR));
        if (!pixbuf)
            return nullptr;
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* raw = nullptr;
    if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", &raw, nullptr)) {
        GErrorPtr error(raw);
        return nullptr;
    }
    GUniquePtr<gchar> owned(buffer);
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, buffer, size, 1);
}

// The "shortcut" property: one key combination, its modifiers first, in GDK's key names.
GVariant* shortcut_of(const Accelerator& accelerator) {
    GVariantBuilder keys;
    g_variant_builder_init(&keys, G_VARIANT_TYPE("as"));
    const std::pair<bool, const char*> modifiers[] = {{accelerator.control, "Control"},
                                                      {accelerator.alt, "Alt"},
                                                      {accelerator.shift, "Shift"},
                                                      {accelerator.super, "Super"}};
    for (const auto& [held, name] : modifiers) {
        if (held)
            g_variant_builder_add(&keys, "s", name);
    }
    g_variant_builder_add(&keys, "s", gdk_key_name(accelerator.key).c_str());
    GVariantBuilder combinations;
    g_variant_builder_init(&combinations, G_VARIANT_TYPE("aas"));
    g_variant_builder_add_value(&combinations, g_variant_builder_end(&keys));
    return g_variant_builder_end(&combinations);
}

bool same_structure(const MenuView& left, const MenuView& right) {
    if (left.items.size() != right.items.size())
        return false;
    for (std::size_t i = 0; i < left.items.size(); ++i) {
        const MenuView& a = left.items[i];
        const MenuView& b = right.items[i];
        if (a.id != b.id || a.kind != b.kind || a.predefined != b.predefined ||
            !same_structure(a, b))
            return false;
    }
    return true;
}

bool wanted(const std::vector<std::string>& names, const char* name) {
    return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

GVariant* filtered(GVariant* properties, const std::vector<std::string>& names) {
    if (names.empty())
        return properties;
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    GVariantIter iter;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    g_variant_iter_init(&iter, properties);
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
        if (wanted(names, key))
            g_variant_builder_add(&builder, "{sv}", key, value);
        g_variant_unref(value);
    }
    return g_variant_builder_end(&builder);
}

} // namespace

MenuView empty_menu() {
    MenuView menu;
    menu.kind = MenuItemKind::menu;
    return menu;
}

std::string dbus_menu_label(std::string_view text) {
    std::string label;
    label.reserve(text.size());
    for (const char c : text) {
        if (c == '_')
            label += '_';
        label += c;
    }
    return label;
}

GVariant* dbus_menu_properties(const MenuView& item) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    const auto add = [&](const char* name, GVariant* value) {
        g_variant_builder_add(&builder, "{sv}", name, value);
    };
    if (item.kind == MenuItemKind::menu) {
        add("children-display", g_variant_new_string("submenu"));
        return g_variant_builder_end(&builder);
    }
    if (item.predefined == PredefinedItem::separator) {
        add("type", g_variant_new_string("separator"));
        add("visible", g_variant_new_boolean(TRUE));
        return g_variant_builder_end(&builder);
    }
    add("label", g_variant_new_string(dbus_menu_label(item.text).c_str()));
    add("enabled", g_variant_new_boolean(item.enabled));
    add("visible", g_variant_new_boolean(TRUE));
    if (item.kind == MenuItemKind::submenu)
        add("children-display", g_variant_new_string("submenu"));
    if (item.kind == MenuItemKind::check) {
        add("toggle-type", g_variant_new_string("checkmark"));
        add("toggle-state", g_variant_new_int32(item.checked ? 1 : 0));
    }
    if (item.accelerator && item.kind != MenuItemKind::submenu)
        add("shortcut", shortcut_of(*item.accelerator));
    if (item.kind == MenuItemKind::icon && item.icon) {
        if (GVariant* png = png_of(*item.icon))
            add("icon-data", png);
    }
    return g_variant_builder_end(&builder);
}

DbusMenuLayout::DbusMenuLayout() : DbusMenuLayout(empty_menu(), 1) {}

DbusMenuLayout::DbusMenuLayout(const MenuView& menu, std::int32_t first_id)
    : menu_(std::make_shared<const MenuView>(menu)), first_id_(first_id) {
    add(*menu_, 0);
}

std::size_t DbusMenuLayout::add(const MenuView& view, std::int32_t id) {
    const std::size_t index = entries_.size();
    entries_.push_back(
        {id, &view, GVariantPtr(g_variant_ref_sink(dbus_menu_properties(view))), {}});
    for (const MenuView& child : view.items) {
        // Depth first, so that an item's number is its place in the entries.
        const auto child_id = static_cast<std::int32_t>(first_id_ + entries_.size() - 1);
        const std::size_t child_index = add(child, child_id);
        entries_[index].children.push_back(child_index);
    }
    return index;
}

std::int32_t DbusMenuLayout::last_id() const {
    return static_cast<std::int32_t>(first_id_ + entries_.size() - 2);
}

const DbusMenuLayout::Entry* DbusMenuLayout::entry(std::int32_t id) const {
    if (id == 0)
        return &entries_[0];
    const std::int64_t index = std::int64_t(id) - first_id_ + 1;
    if (id < first_id_ || index >= std::int64_t(entries_.size()))
        return nullptr;
    return &entries_[static_cast<std::size_t>(index)];
}

const MenuView* DbusMenuLayout::item(std::int32_t id) const {
    const Entry* found = entry(id);
    return found ? found->view : nullptr;
}

std::vector<std::int32_t> DbusMenuLayout::ids() const {
    std::vector<std::int32_t> ids;
    ids.reserve(entries_.size());
    for (const Entry& entry : entries_)
        ids.push_back(entry.id);
    return ids;
}

GVariant* DbusMenuLayout::layout_of(const Entry& entry, std::int32_t depth,
                                    const std::vector<std::string>& names) const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (depth != 0) {
        for (const std::size_t child : entry.children)
            g_variant_builder_add(&children, "v",
                                  layout_of(entries_[child], depth < 0 ? depth : depth - 1, names));
    }
    return g_variant_new("(i@a{sv}av)", entry.id, filtered(entry.properties.get(), names),
                         &children);
}

GVariant* DbusMenuLayout::layout(std::int32_t id, std::int32_t depth,
                                 const std::vector<std::string>& names) const {
    const Entry* found = entry(id);
    return found ? layout_of(*found, depth, names) : nullptr;
}

GVariant* DbusMenuLayout::properties(std::int32_t id, const std::vector<std::string>& names) const {
    const Entry* found = entry(id);
    return found ? filtered(found->properties.get(), names) : nullptr;
}

bool DbusMenuLayout::same_items(const MenuView& menu) const {
    return same_structure(*menu_, menu);
}

GVariant* DbusMenuLayout::changes_to(const DbusMenuLayout& next) const {
    GVariantBuilder updated;
    g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
    GVariantBuilder removed;
    g_variant_builder_init(&removed, G_VARIANT_TYPE("a(ias)"));
    bool changed = false;
    const std::size_t count = std::min(entries_.size(), next.entries_.size());
    for (std::size_t i = 0; i < count; ++i) {
        GVariant* before = entries_[i].properties.get();
        GVariant* after = next.entries_[i].properties.get();
        GVariantBuilder values;
        g_variant_builder_init(&values, G_VARIANT_TYPE("a{sv}"));
        bool values_changed = false;
        GVariantIter iter;
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        g_variant_iter_init(&iter, after);
        while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
            GVariantPtr old(g_variant_lookup_value(before, key, nullptr));
            if (!old || !g_variant_equal(old.get(), value)) {
                g_variant_builder_add(&values, "{sv}", key, value);
                values_changed = true;
            }
            g_variant_unref(value);
        }
        GVariantBuilder gone;
        g_variant_builder_init(&gone, G_VARIANT_TYPE("as"));
        bool any_gone = false;
        g_variant_iter_init(&iter, before);
        while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
            GVariantPtr still(g_variant_lookup_value(after, key, nullptr));
            if (!still) {
                g_variant_builder_add(&gone, "s", key);
                any_gone = true;
            }
            g_variant_unref(value);
        }
        const std::int32_t id = next.entries_[i].id;
        if (values_changed)
            g_variant_builder_add(&updated, "(i@a{sv})", id, g_variant_builder_end(&values));
        else
            g_variant_builder_clear(&values);
        if (any_gone)
            g_variant_builder_add(&removed, "(i@as)", id, g_variant_builder_end(&gone));
        else
            g_variant_builder_clear(&gone);
        changed = changed || values_changed || any_gone;
    }
    if (!changed) {
        g_variant_builder_clear(&updated);
        g_variant_builder_clear(&removed);
        return nullptr;
    }
    return g_variant_new("(a(ia{sv})a(ias))", &updated, &removed);
}

} // namespace oriel::gtk
