#pragma once

#include "oriel/core/menu_model.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkAccelGroup GtkAccelGroup;
typedef struct _GtkWindow GtkWindow;

namespace oriel::gtk {

// What the items of one native menu call back when the user chooses them.
struct MenuHooks {
    // A normal, check or icon item; `checked` is a check item's state after the choice.
    std::function<void(const std::string& id, bool checked)> activated;
    // A predefined item, which acts by itself.
    std::function<void(PredefinedItem item, const AboutInfo& about)> predefined;
};

// Fills `shell`, a GtkMenuBar or GtkMenu, with widgets for `items`. With `accelerators`, the
// items' shortcuts work while the window has focus; without, they are only shown.
// The GDK name of an accelerator's key: "Return" for "Enter", "Page_Up" for "PageUp";
// letters, digits and function keys keep their names.
std::string gdk_key_name(const std::string& key);

// Shows what an About item tells, above `parent` when there is one.
void show_about_dialog(const AboutInfo& about, GtkWindow* parent);

void fill_menu(GtkWidget* shell, const std::vector<MenuView>& items, GtkAccelGroup* accelerators,
               const std::shared_ptr<MenuHooks>& hooks);

} // namespace oriel::gtk
