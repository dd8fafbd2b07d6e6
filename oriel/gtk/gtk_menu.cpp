#include "oriel/gtk/gtk_menu.h"

#include "oriel/gtk/glib_ptr.h"

#include <array>
#include <gtk/gtk.h>
#include <utility>

namespace oriel::gtk {

namespace {

// The GDK names of the named accelerator keys.
constexpr std::array<std::pair<std::string_view, const char*>, 27> key_names{{
    {"Enter", "Return"},
    {"Tab", "Tab"},
    {"Space", "space"},
    {"Backspace", "BackSpace"},
    {"Delete", "Delete"},
    {"Escape", "Escape"},
    {"Insert", "Insert"},
    {"Home", "Home"},
    {"End", "End"},
    {"PageUp", "Page_Up"},
    {"PageDown", "Page_Down"},
    {"Up", "Up"},
    {"Down", "Down"},
    {"Left", "Left"},
    {"Right", "Right"},
    {"Plus", "plus"},
    {"Minus", "minus"},
    {"Equal", "equal"},
    {"Comma", "comma"},
    {"Period", "period"},
    {"Slash", "slash"},
    {"Backslash", "backslash"},
    {"Semicolon", "semicolon"},
    {"Quote", "apostrophe"},
    {"Backquote", "grave"},
    {"BracketLeft", "bracketleft"},
    {"BracketRight", "bracketright"},
}};

guint keyval_of(const std::string& key) {
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z')
        return gdk_keyval_from_name(std::string(1, static_cast<char>(key[0] - 'A' + 'a')).c_str());
    return gdk_keyval_from_name(gdk_key_name(key).c_str());
}

GdkModifierType modifiers_of(const Accelerator& accelerator) {
    int mask = 0;
    if (accelerator.control)
        mask |= GDK_CONTROL_MASK;
    if (accelerator.shift)
        mask |= GDK_SHIFT_MASK;
    if (accelerator.alt)
        mask |= GDK_MOD1_MASK;
    if (accelerator.super)
        mask |= GDK_SUPER_MASK;
    return static_cast<GdkModifierType>(mask);
}

// What one item's "activate" handler needs; it lives as long as the item's widget.
struct ItemAction {
    std::shared_ptr<MenuHooks> hooks;
    std::string id;
    PredefinedItem predefined = PredefinedItem::none;
    AboutInfo about;
};

void on_activate(GtkMenuItem* widget, ItemAction* action) {
    if (action->predefined != PredefinedItem::none) {
        if (action->hooks->predefined)
            action->hooks->predefined(action->predefined, action->about);
        return;
    }
    const bool checked = GTK_IS_CHECK_MENU_ITEM(widget) &&
                         gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget));
    if (action->hooks->activated)
        action->hooks->activated(action->id, checked);
}

GtkWidget* icon_image(const MenuIcon& icon) {
    GBytesPtr bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
    GRef<GdkPixbuf> pixbuf = GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
        static_cast<int>(icon.height), static_cast<int>(icon.width) * 4));
    int size = 16;
    gtk_icon_size_lookup(GTK_ICON_SIZE_MENU, &size, nullptr);
    GRef<GdkPixbuf> scaled = GRef<GdkPixbuf>::adopt(
        gdk_pixbuf_scale_simple(pixbuf.get(), size, size, GDK_INTERP_BILINEAR));
    return gtk_image_new_from_pixbuf(scaled.get());
}

GtkWidget* make_item(const MenuView& view, GtkAccelGroup* accelerators,
                     const std::shared_ptr<MenuHooks>& hooks) {
    if (view.predefined == PredefinedItem::separator)
        return gtk_separator_menu_item_new();
    GtkWidget* item = nullptr;
    GtkWidget* label = gtk_accel_label_new(view.text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    if (view.kind == MenuItemKind::check) {
        item = gtk_check_menu_item_new();
        // Set before the handler is connected: setting the state activates the item.
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), view.checked);
    } else {
        item = gtk_menu_item_new();
    }
    if (view.kind == MenuItemKind::icon && view.icon) {
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        gtk_box_pack_start(GTK_BOX(box), icon_image(*view.icon), FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(item), box);
    } else {
        gtk_container_add(GTK_CONTAINER(item), label);
    }
    gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
    gtk_widget_set_sensitive(item, view.enabled);

    if (view.kind == MenuItemKind::submenu) {
        GtkWidget* submenu = gtk_menu_new();
        if (accelerators)
            gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
        fill_menu(submenu, view.items, accelerators, hooks);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
        return item;
    }

    if (view.accelerator) {
        const guint key = keyval_of(view.accelerator->key);
        const GdkModifierType mods = modifiers_of(*view.accelerator);
        if (accelerators && key)
            gtk_widget_add_accelerator(item, "activate", accelerators, key, mods,
                                       GTK_ACCEL_VISIBLE);
        else if (key)
            gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
    }
    auto* action = new ItemAction{hooks, view.id, view.predefined, view.about};
    g_signal_connect_data(
        item, "activate", G_CALLBACK(on_activate), action,
        +[](gpointer data, GClosure*) { delete static_cast<ItemAction*>(data); }, GConnectFlags(0));
    return item;
}

} // namespace

std::string gdk_key_name(const std::string& key) {
    for (const auto& [name, gdk_name] : key_names) {
        if (name == key)
            return gdk_name;
    }
    // Letters, digits and function keys have the same names in GDK.
    return key;
}

void show_about_dialog(const AboutInfo& about, GtkWindow* parent) {
    GtkWidget* dialog = gtk_about_dialog_new();
    GtkAboutDialog* about_dialog = GTK_ABOUT_DIALOG(dialog);
    gtk_about_dialog_set_program_name(about_dialog, about.name.c_str());
    if (!about.version.empty())
        gtk_about_dialog_set_version(about_dialog, about.version.c_str());
    if (!about.comments.empty())
        gtk_about_dialog_set_comments(about_dialog, about.comments.c_str());
    if (parent) {
        gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
        gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    }
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

void fill_menu(GtkWidget* shell, const std::vector<MenuView>& items, GtkAccelGroup* accelerators,
               const std::shared_ptr<MenuHooks>& hooks) {
    for (const MenuView& view : items) {
        GtkWidget* item = make_item(view, accelerators, hooks);
        gtk_menu_shell_append(GTK_MENU_SHELL(shell), item);
        gtk_widget_show_all(item);
    }
}

} // namespace oriel::gtk
