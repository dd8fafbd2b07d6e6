#pragma once

#include "oriel/core/menu_model.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkAccelGroup GtkAccelGroup;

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
void fill_menu(GtkWidget* shell, const std::vector<MenuView>& items, GtkAccelGroup* accelerators,
               const std::shared_ptr<MenuHooks>& hooks);

} // namespace oriel::gtk
