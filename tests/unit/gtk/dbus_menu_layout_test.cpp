#include "oriel/gtk/dbus_menu_layout.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using oriel::Accelerator;
using oriel::MenuItemKind;
using oriel::MenuView;
using oriel::PredefinedItem;
using oriel::gtk::DbusMenuLayout;
using oriel::gtk::GVariantPtr;

MenuView item(std::string id, std::string text, MenuItemKind kind = MenuItemKind::normal) {
    MenuView view;
    view.kind = kind;
    view.id = std::move(id);
    view.text = std::move(text);
    return view;
}

MenuView check(std::string id, std::string text, bool checked) {
    MenuView view = item(std::move(id), std::move(text), MenuItemKind::check);
    view.checked = checked;
    return view;
}

MenuView disabled(MenuView view) {
    view.enabled = false;
    return view;
}

MenuView with_shortcut(MenuView view, Accelerator accelerator) {
    view.accelerator = std::move(accelerator);
    return view;
}

MenuView separator() {
    MenuView view = item("sep", "", MenuItemKind::predefined);
    view.predefined = PredefinedItem::separator;
    return view;
}

MenuView submenu(std::string id, std::string text, std::vector<MenuView> items) {
    MenuView view = item(std::move(id), std::move(text), MenuItemKind::submenu);
    view.items = std::move(items);
    return view;
}

MenuView menu(std::vector<MenuView> items) {
    MenuView view = oriel::gtk::empty_menu();
    view.items = std::move(items);
    return view;
}

std::string print(GVariant* value) {
    if (!value)
        return "null";
    GVariantPtr owned(g_variant_ref_sink(value));
    gchar* text = g_variant_print(value, FALSE);
    std::string printed(text);
    g_free(text);
    return printed;
}

// What a standard item's properties print as.
std::string standard(const std::string& label, bool enabled = true) {
    return "{'label': <'" + label + "'>, 'enabled': <" + (enabled ? "true" : "false") +
           ">, 'visible': <true>";
}

struct LayoutCase {
    const char* name;
    MenuView menu;
    std::string layout;
};

class Layouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(Layouts, read_as_a_tray_reads_them) {
    const DbusMenuLayout layout(GetParam().menu, 1);
    EXPECT_EQ(print(layout.layout(0, -1, {})), GetParam().layout);
}

const std::string root = "(0, {'children-display': <'submenu'>}, ";

INSTANTIATE_TEST_SUITE_P(
    Cases, Layouts,
    testing::Values(
        LayoutCase{"empty", menu({}), root + "[])"},
        LayoutCase{"items_in_order", menu({item("open", "Open"), item("save", "Save")}),
                   root + "[<(1, " + standard("Open") + "}, @av [])>, <(2, " + standard("Save") +
                       "}, @av [])>])"},
        LayoutCase{"underscores_are_doubled", menu({item("a", "Save_as __x")}),
                   root + "[<(1, " + standard("Save__as ____x") + "}, @av [])>])"},
        LayoutCase{"separator", menu({item("a", "A"), separator(), item("b", "B")}),
                   root + "[<(1, " + standard("A") +
                       "}, @av [])>, <(2, {'type': <'separator'>, 'visible': <true>}, @av [])>, "
                       "<(3, " +
                       standard("B") + "}, @av [])>])"},
        LayoutCase{"disabled", menu({disabled(item("a", "A"))}),
                   root + "[<(1, " + standard("A", false) + "}, @av [])>])"},
        LayoutCase{"checks", menu({check("on", "On", true), check("off", "Off", false)}),
                   root + "[<(1, " + standard("On") +
                       ", 'toggle-type': <'checkmark'>, 'toggle-state': <1>}, @av [])>, <(2, " +
                       standard("Off") +
                       ", 'toggle-type': <'checkmark'>, 'toggle-state': <0>}, @av [])>])"},
        LayoutCase{"shortcut",
                   menu({with_shortcut(item("s", "Save"), {true, true, false, false, "S"})}),
                   root + "[<(1, " + standard("Save") +
                       ", 'shortcut': <[['Control', 'Shift', 'S']]>}, @av [])>])"},
        LayoutCase{"shortcut_named_key",
                   menu({with_shortcut(item("u", "Up"), {false, false, true, true, "PageUp"})}),
                   root + "[<(1, " + standard("Up") +
                       ", 'shortcut': <[['Alt', 'Super', 'Page_Up']]>}, @av [])>])"},
        // Depth first: the submenu's items come before the item after it.
        LayoutCase{
            "submenus_depth_first",
            menu({submenu("file", "File",
                          {item("new", "New"), submenu("recent", "Recent", {item("r1", "r1")})}),
                  item("quit", "Quit")}),
            root + "[<(1, " + standard("File") + ", 'children-display': <'submenu'>}, [<(2, " +
                standard("New") + "}, @av [])>, <(3, " + standard("Recent") +
                ", 'children-display': <'submenu'>}, [<(4, " + standard("r1") +
                "}, @av [])>])>])>, <(5, " + standard("Quit") + "}, @av [])>])"},
        LayoutCase{"empty_submenu", menu({submenu("s", "S", {})}),
                   root + "[<(1, " + standard("S") +
                       ", 'children-display': <'submenu'>}, @av [])>])"}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(DbusMenuLayout, numbers_from_the_first_id_and_answers_parts_of_the_tree) {
    const DbusMenuLayout layout(
        menu({submenu("file", "File", {item("new", "New")}), item("q", "Q")}), 40);
    EXPECT_EQ(layout.ids(), (std::vector<std::int32_t>{0, 40, 41, 42}));
    EXPECT_EQ(layout.last_id(), 42);
    ASSERT_TRUE(layout.item(41));
    EXPECT_EQ(layout.item(41)->id, "new");
    EXPECT_EQ(layout.item(0)->kind, MenuItemKind::menu);
    for (const std::int32_t unknown : {-1, 1, 39, 43, 1000})
        EXPECT_FALSE(layout.item(unknown)) << unknown;
    EXPECT_EQ(print(layout.layout(43, -1, {})), "null");
    EXPECT_EQ(print(layout.properties(43, {})), "null");

    // One level below the menu, and only the labels.
    EXPECT_EQ(print(layout.layout(0, 1, {"label"})),
              "(0, {}, [<(40, {'label': <'File'>}, @av [])>, <(42, {'label': <'Q'>}, @av [])>])");
    EXPECT_EQ(print(layout.layout(40, 0, {"children-display", "nothing"})),
              "(40, {'children-display': <'submenu'>}, [])");
    EXPECT_EQ(print(layout.properties(41, {"enabled"})), "{'enabled': <true>}");

    EXPECT_EQ(DbusMenuLayout().last_id(), 0);
    EXPECT_EQ(DbusMenuLayout().ids(), (std::vector<std::int32_t>{0}));
}

TEST(DbusMenuLayout, an_icon_item_carries_its_picture_as_png_of_at_most_64_pixels) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        int shown_width;
        int shown_height;
    };
    for (const Case& c : {Case{2, 1, 2, 1}, Case{16, 16, 16, 16}, Case{256, 128, 64, 32}}) {
        MenuView view = item("i", "Picture", MenuItemKind::icon);
        view.icon = oriel::MenuIcon{std::vector<std::uint8_t>(c.width * c.height * 4, 200), c.width,
                                    c.height};
        GVariantPtr properties(g_variant_ref_sink(oriel::gtk::dbus_menu_properties(view)));
        GVariantPtr png(
            g_variant_lookup_value(properties.get(), "icon-data", G_VARIANT_TYPE("ay")));
        ASSERT_TRUE(png) << c.width;
        gsize size = 0;
        const auto* bytes =
            static_cast<const guchar*>(g_variant_get_fixed_array(png.get(), &size, 1));
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
        ASSERT_TRUE(gdk_pixbuf_loader_write(loader, bytes, size, nullptr));
        ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
        GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader);
        EXPECT_EQ(gdk_pixbuf_get_width(decoded), c.shown_width);
        EXPECT_EQ(gdk_pixbuf_get_height(decoded), c.shown_height);
        g_object_unref(loader);
    }
    // A picture whose bytes do not fit its size is left out rather than read past its end.
    MenuView broken = item("i", "Picture", MenuItemKind::icon);
    broken.icon = oriel::MenuIcon{{1, 2, 3}, 4, 4};
    EXPECT_EQ(print(oriel::gtk::dbus_menu_properties(broken)), standard("Picture") + "}");
}

struct ChangeCase {
    const char* name;
    MenuView before;
    MenuView after;
    bool same_items;
    // ItemsPropertiesUpdated's arguments, when the items are the same.
    std::string changes;
};

class Changes : public testing::TestWithParam<ChangeCase> {};

TEST_P(Changes, are_told_as_properties_or_as_a_new_layout) {
    const DbusMenuLayout before(GetParam().before, 1);
    EXPECT_EQ(before.same_items(GetParam().after), GetParam().same_items);
    if (GetParam().same_items) {
        const DbusMenuLayout after(GetParam().after, 1);
        EXPECT_EQ(print(before.changes_to(after)), GetParam().changes);
    }
}

const MenuView file = menu({item("open", "Open"), check("wrap", "Wrap", false)});

MenuView changed(MenuView menu, std::size_t at, MenuView item) {
    menu.items[at] = std::move(item);
    return menu;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Changes,
    testing::Values(
        ChangeCase{"nothing", file, file, true, "null"},
        ChangeCase{"text", file, changed(file, 0, item("open", "Open…")), true,
                   "([(1, {'label': <'Open…'>})], [])"},
        ChangeCase{"checked", file, changed(file, 1, check("wrap", "Wrap", true)), true,
                   "([(2, {'toggle-state': <1>})], [])"},
        ChangeCase{"disabled", file, changed(file, 0, disabled(item("open", "Open"))), true,
                   "([(1, {'enabled': <false>})], [])"},
        ChangeCase{
            "shortcut_removed",
            changed(file, 0, with_shortcut(item("open", "Open"), {true, false, false, false, "O"})),
            file, true, "([], [(1, ['shortcut'])])"},
        ChangeCase{"item_added", file,
                   menu({item("open", "Open"), check("wrap", "Wrap", false), separator()}), false,
                   ""},
        ChangeCase{"item_replaced", file, changed(file, 0, item("close", "Open")), false, ""},
        ChangeCase{"kind_changed", file, changed(file, 1, item("wrap", "Wrap")), false, ""},
        ChangeCase{"nested_item_added", menu({submenu("s", "S", {})}),
                   menu({submenu("s", "S", {item("a", "A")})}), false, ""}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

} // namespace
