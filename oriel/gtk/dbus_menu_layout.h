#pragma once

#include "oriel/core/menu_model.h"
#include "oriel/gtk/glib_ptr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace oriel::gtk {

// A menu numbered as the com.canonical.dbusmenu interface hands it to a tray: the menu itself
// is item 0 and its items, depth first, take the numbers from a first id up. Each item's
// properties are made once, when the layout is, since a tray asks for them again and again.
class DbusMenuLayout {
  public:
    // A menu without items.
    DbusMenuLayout();
    DbusMenuLayout(const MenuView& menu, std::int32_t first_id);
    DbusMenuLayout(DbusMenuLayout&&) noexcept = default;
    DbusMenuLayout& operator=(DbusMenuLayout&&) noexcept = default;

    std::int32_t first_id() const { return first_id_; }
    // The highest id in use; the first id when the menu has no items.
    std::int32_t last_id() const;
    // The item numbered `id`, the menu itself for 0; null for an id not in use.
    const MenuView* item(std::int32_t id) const;
    // Every id in use, 0 first.
    std::vector<std::int32_t> ids() const;

    // The item `id` as (ia{sv}av): its properties, and its items down `depth` levels (every
    // level for a negative depth). Only the properties named in `names` are given, unless
    // `names` is empty. Null, and nothing to free, for an id not in use.
    GVariant* layout(std::int32_t id, std::int32_t depth,
                     const std::vector<std::string>& names) const;
    // The item `id`'s properties as a{sv}, filtered as for layout(); null for an unknown id.
    GVariant* properties(std::int32_t id, const std::vector<std::string>& names) const;

    // Whether `menu` has the same items in the same places as this layout, so that a tray can
    // be told of it with the same numbers, as changed properties only.
    bool same_items(const MenuView& menu) const;
    // What differs in `next`, a layout of the same items under the same numbers, as the
    // arguments of the ItemsPropertiesUpdated signal, (a(ia{sv})a(ias)); null when nothing
    // does.
    GVariant* changes_to(const DbusMenuLayout& next) const;

  private:
    struct Entry {
        std::int32_t id = 0;
        const MenuView* view = nullptr;
        GVariantPtr properties;
        std::vector<std::size_t> children;
    };
    std::size_t add(const MenuView& view, std::int32_t id);
    const Entry* entry(std::int32_t id) const;
    GVariant* layout_of(const Entry& entry, std::int32_t depth,
                        const std::vector<std::string>& names) const;

    // Shared so that the entries' pointers into it survive a move of the layout.
    std::shared_ptr<const MenuView> menu_;
    std::int32_t first_id_ = 1;
    std::vector<Entry> entries_;
};

// A menu without items, as an icon without a menu offers.
MenuView empty_menu();

// An item's text as a dbusmenu label, where "_" marks the mnemonic: the shell's texts have
// none, so every underscore is doubled to show as itself.
std::string dbus_menu_label(std::string_view text);

// An item's properties as the interface names them, as a{sv} with a floating reference.
GVariant* dbus_menu_properties(const MenuView& item);

} // namespace oriel::gtk
