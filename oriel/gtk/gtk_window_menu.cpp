// The menus of one shell window: its menu bar, its context menus, and what predefined items
// do in it.
#include "oriel/gtk/gtk_backend.h"
#include "oriel/gtk/gtk_menu.h"
#include "oriel/gtk/gtk_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace oriel::gtk {

GtkShellWindow* GtkShellWindow::from_toplevel(GtkWidget* widget) {
    return static_cast<GtkShellWindow*>(g_object_get_data(G_OBJECT(widget), "oriel-window"));
}

void GtkShellWindow::close_every_window() {
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* entry = toplevels; entry; entry = entry->next) {
        if (from_toplevel(GTK_WIDGET(entry->data)))
            gtk_window_close(GTK_WINDOW(entry->data));
    }
    g_list_free(toplevels);
}

std::shared_ptr<MenuHooks> GtkShellWindow::menu_hooks() {
    if (!menu_hooks_) {
        menu_hooks_ = std::make_shared<MenuHooks>();
        menu_hooks_->activated = [this](const std::string& id, bool checked) {
            backend_.guarded([&] {
                WindowEvent event{WindowEvent::Kind::menu_activated};
                event.item_id = id;
                event.checked = checked;
                report(std::move(event));
            });
        };
        menu_hooks_->predefined = [this](PredefinedItem item, const AboutInfo& about) {
            backend_.guarded([&] { run_predefined(item, about); });
        };
    }
    return menu_hooks_;
}

void GtkShellWindow::release_menus() {
    if (menu_hooks_) {
        menu_hooks_->activated = nullptr;
        menu_hooks_->predefined = nullptr;
        menu_hooks_.reset();
    }
    if (popup_)
        gtk_widget_destroy(std::exchange(popup_, nullptr));
    if (accelerators_) {
        if (window_)
            gtk_window_remove_accel_group(GTK_WINDOW(window_), accelerators_);
        g_object_unref(std::exchange(accelerators_, nullptr));
    }
    menu_bar_ = nullptr;
}

void GtkShellWindow::set_menu_bar(std::optional<MenuView> bar) {
    if (!window_)
        return;
    if (menu_bar_)
        gtk_widget_destroy(std::exchange(menu_bar_, nullptr));
    if (accelerators_) {
        gtk_window_remove_accel_group(GTK_WINDOW(window_), accelerators_);
        g_object_unref(std::exchange(accelerators_, nullptr));
    }
    if (!bar)
        return;
    accelerators_ = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(window_), accelerators_);
    menu_bar_ = gtk_menu_bar_new();
    fill_menu(menu_bar_, bar->items, accelerators_, menu_hooks());
    gtk_box_pack_start(GTK_BOX(content_), menu_bar_, FALSE, FALSE, 0);
    gtk_widget_show(menu_bar_);
}

void GtkShellWindow::popup_menu(const MenuView& menu, std::optional<PhysicalPosition> at) {
    if (!window_ || !view_)
        return;
    if (popup_)
        gtk_widget_destroy(std::exchange(popup_, nullptr));
    popup_ = gtk_menu_new();
    fill_menu(popup_, menu.items, nullptr, menu_hooks());
    gtk_menu_attach_to_widget(GTK_MENU(popup_), GTK_WIDGET(view_), nullptr);
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(view_));
    GdkRectangle point{0, 0, 1, 1};
    if (at) {
        point.x = at->x;
        point.y = at->y;
    } else if (target) {
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
        gdk_window_get_device_position(target, gdk_seat_get_pointer(seat), &point.x, &point.y,
                                       nullptr);
    }
    if (!target)
        return;
    gtk_menu_popup_at_rect(GTK_MENU(popup_), target, &point, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, nullptr);
}

void GtkShellWindow::run_predefined(PredefinedItem item, const AboutInfo& about) {
    if (!window_ || !view_)
        return;
    GtkWindow* window = GTK_WINDOW(window_);
    const auto edit = [&](const char* command) {
        webkit_web_view_execute_editing_command(view_, command);
    };
    switch (item) {
    case PredefinedItem::none:
    case PredefinedItem::separator:
        return;
    case PredefinedItem::copy:
        return edit(WEBKIT_EDITING_COMMAND_COPY);
    case PredefinedItem::cut:
        return edit(WEBKIT_EDITING_COMMAND_CUT);
    case PredefinedItem::paste:
        return edit(WEBKIT_EDITING_COMMAND_PASTE);
    case PredefinedItem::select_all:
        return edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
    case PredefinedItem::undo:
        return edit(WEBKIT_EDITING_COMMAND_UNDO);
    case PredefinedItem::redo:
        return edit(WEBKIT_EDITING_COMMAND_REDO);
    case PredefinedItem::minimize:
        return gtk_window_iconify(window);
    case PredefinedItem::maximize:
        return set_maximized(!gtk_window_is_maximized(window));
    case PredefinedItem::fullscreen:
        if (state().fullscreen)
            gtk_window_unfullscreen(window);
        else
            gtk_window_fullscreen(window);
        return;
    case PredefinedItem::hide:
        return gtk_widget_hide(window_);
    case PredefinedItem::close_window:
        // Through the close request, which the window's listeners may hold.
        return gtk_window_close(window);
    case PredefinedItem::quit:
        return close_every_window();
    case PredefinedItem::about:
        return show_about_dialog(about, window);
    }
}

} // namespace oriel::gtk
