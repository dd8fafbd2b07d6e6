// Native menus built from MenuView trees through the real calls (run under Wine), read back
// with GetMenuItemInfoW.
#include "oriel/core/utf16.h"
#include "oriel/win32/win32_menu.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace oriel::win32 {
namespace {

MenuView item(std::string id, std::string text) {
    MenuView view;
    view.kind = MenuItemKind::normal;
    view.id = std::move(id);
    view.text = std::move(text);
    return view;
}

MenuView check(std::string id, std::string text, bool checked) {
    MenuView view = item(std::move(id), std::move(text));
    view.kind = MenuItemKind::check;
    view.checked = checked;
    return view;
}

MenuView disabled(MenuView view) {
    view.enabled = false;
    return view;
}

MenuView with_accelerator(MenuView view, std::string text) {
    auto parsed = parse_accelerator(text);
    EXPECT_TRUE(parsed) << text;
    if (parsed)
        view.accelerator = *parsed;
    return view;
}

MenuView predefined(PredefinedItem which, std::string text = {}) {
    MenuView view;
    view.kind = MenuItemKind::predefined;
    view.predefined = which;
    view.id = "predefined";
    view.text = std::move(text);
    return view;
}

MenuView submenu(std::string text, std::vector<MenuView> items) {
    MenuView view;
    view.kind = MenuItemKind::submenu;
    view.id = text;
    view.text = std::move(text);
    view.items = std::move(items);
    return view;
}

MenuView menu(std::vector<MenuView> items) {
    MenuView view;
    view.kind = MenuItemKind::menu;
    view.items = std::move(items);
    return view;
}

MenuIcon solid_icon(std::uint32_t side, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                    std::uint8_t a) {
    MenuIcon icon;
    icon.width = icon.height = side;
    for (std::uint32_t i = 0; i < side * side; ++i)
        icon.rgba.insert(icon.rgba.end(), {r, g, b, a});
    return icon;
}

// One line for a native menu: items joined by " | "; "---" for a separator, "(off)" before a
// disabled item, "[x]" before a checked one, "=N" after a command id, "+bmp" for a bitmap and
// the items of a submenu in braces.
std::string describe(HMENU menu) {
    std::string out;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        if (i)
            out += " | ";
        wchar_t text[256] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING | MIIM_BITMAP;
        info.dwTypeData = text;
        info.cch = static_cast<UINT>(std::size(text));
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) {
            out += "?";
            continue;
        }
        if (info.fType & MFT_SEPARATOR) {
            out += "---";
            continue;
        }
        if (info.fState & MFS_DISABLED)
            out += "(off)";
        if (info.fState & MFS_CHECKED)
            out += "[x]";
        out += utf16::to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text)));
        if (info.hbmpItem)
            out += "+bmp";
        if (info.hSubMenu)
            out += "{" + describe(info.hSubMenu) + "}";
        else
            out += "=" + std::to_string(info.wID);
    }
    return out;
}

struct TreeCase {
    const char* name;
    MenuView view;
    std::string native;
};

class MenuTrees : public testing::TestWithParam<TreeCase> {};

TEST_P(MenuTrees, read_back_as_built) {
    for (MenuKind kind : {MenuKind::bar, MenuKind::popup}) {
        auto built = Win32Menu::build(GetParam().view, kind);
        ASSERT_TRUE(built) << built.error().message;
        EXPECT_TRUE(IsMenu(built->handle()));
        EXPECT_EQ(describe(built->handle()), GetParam().native);
    }
}

MenuView icon_item() {
    MenuView view = item("pic", "Picture");
    view.kind = MenuItemKind::icon;
    view.icon = solid_icon(4, 255, 0, 0, 255);
    return view;
}

INSTANTIATE_TEST_SUITE_P(
    Win32Menu, MenuTrees,
    testing::Values(
        TreeCase{"empty", menu({}), ""},
        TreeCase{"flat", menu({item("a", "Alpha"), item("b", "Beta")}), "Alpha=1 | Beta=2"},
        TreeCase{"nested",
                 menu({submenu("File", {item("new", "New"), submenu("Recent", {item("one", "One")}),
                                        item("exit", "Exit")}),
                       submenu("Help", {item("about", "About")})}),
                 "File{New=1 | Recent{One=2} | Exit=3} | Help{About=4}"},
        TreeCase{"states",
                 menu({check("on", "Wrap", true), check("off", "Ruler", false),
                       disabled(item("gone", "Gone")), disabled(check("both", "Both", true)),
                       disabled(submenu("Shut", {item("in", "In")}))}),
                 "[x]Wrap=1 | Ruler=2 | (off)Gone=3 | (off)[x]Both=4 | (off)Shut{In=5}"},
        TreeCase{"separators",
                 menu({item("a", "A"), predefined(PredefinedItem::separator), item("b", "B")}),
                 "A=1 | --- | B=2"},
        TreeCase{"accelerators",
                 menu({with_accelerator(item("save", "Save"), "CmdOrCtrl+Shift+S"),
                       with_accelerator(item("find", "Find"), "alt+f3"),
                       with_accelerator(item("win", "Launch"), "Super+Space"),
                       with_accelerator(predefined(PredefinedItem::copy, "Copy"), "Ctrl+C")}),
                 "Save\tCtrl+Shift+S=1 | Find\tAlt+F3=2 | Launch\tWin+Space=3 | Copy\tCtrl+C=4"},
        TreeCase{
            "text_as_written",
            menu({item("fish", "Fish & Chips"), item("tab", "a\tb"), item("utf", "Größe ✓ 𝄞")}),
            "Fish && Chips=1 | a b=2 | Größe ✓ 𝄞=3"},
        TreeCase{"icon", menu({icon_item(), item("plain", "Plain")}), "Picture+bmp=1 | Plain=2"}),
    [](const testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

TEST(Win32Menu, command_ids_lead_back_to_their_items) {
    MenuView about = predefined(PredefinedItem::about, "About");
    about.about = AboutInfo{"pelmarin", "0.1.0", ""};
    auto built =
        Win32Menu::build(menu({submenu("File", {item("open", "Open"), check("wrap", "Wrap", true)}),
                               predefined(PredefinedItem::separator), about}),
                         MenuKind::bar);
    ASSERT_TRUE(built) << built.error().message;

    EXPECT_EQ(built->choice(0), nullptr);
    EXPECT_EQ(built->choice(4), nullptr);
    ASSERT_NE(built->choice(1), nullptr);
    EXPECT_EQ(built->choice(1)->id, "open");
    EXPECT_FALSE(built->choice(1)->checkable);
    ASSERT_NE(built->choice(3), nullptr);
    EXPECT_EQ(built->choice(3)->predefined, PredefinedItem::about);
    EXPECT_EQ(built->choice(3)->about.version, "0.1.0");

    // The check item shows checked, so choosing it unchecks it; after that it checks again.
    ASSERT_NE(built->choice(2), nullptr);
    EXPECT_EQ(built->choice(2)->id, "wrap");
    EXPECT_TRUE(built->choice(2)->checkable);
    EXPECT_FALSE(built->choice(2)->checked);
    built->set_checked(2, false);
    EXPECT_TRUE(built->choice(2)->checked);
    EXPECT_EQ(GetMenuState(built->handle(), 2, MF_BYCOMMAND) & MF_CHECKED, 0u);
    built->set_checked(2, true);
    EXPECT_FALSE(built->choice(2)->checked);
    EXPECT_EQ(describe(built->handle()), "File{Open=1 | [x]Wrap=2} | --- | About=3");
}

TEST(Win32Menu, accelerators_bind_enabled_items_with_their_command_ids) {
    auto built = Win32Menu::build(
        menu({submenu("Edit", {with_accelerator(item("save", "Save"), "CmdOrCtrl+Shift+S"),
                               with_accelerator(disabled(item("off", "Off")), "Ctrl+O"),
                               with_accelerator(item("win", "Win"), "Super+W"),
                               with_accelerator(check("wrap", "Wrap", false), "Alt+F4"),
                               with_accelerator(predefined(PredefinedItem::undo, "Undo"), "Ctrl+Z"),
                               with_accelerator(item("zoom", "Zoom"), "Ctrl+Plus")})}),
        MenuKind::bar);
    ASSERT_TRUE(built) << built.error().message;
    struct Bound {
        BYTE flags;
        WORD key;
        WORD command;
    };
    const Bound expected[] = {
        {FVIRTKEY | FCONTROL | FSHIFT, 'S', 1},
        {FVIRTKEY | FALT, VK_F4, 4},
        {FVIRTKEY | FCONTROL, 'Z', 5},
        {FVIRTKEY | FCONTROL, VK_OEM_PLUS, 6},
    };
    ASSERT_EQ(built->accelerators().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(built->accelerators()[i].fVirt, expected[i].flags) << i;
        EXPECT_EQ(built->accelerators()[i].key, expected[i].key) << i;
        EXPECT_EQ(built->accelerators()[i].cmd, expected[i].command) << i;
    }
    // The system takes the table as it is.
    HACCEL table = CreateAcceleratorTableW(const_cast<ACCEL*>(built->accelerators().data()),
                                           static_cast<int>(built->accelerators().size()));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(CopyAcceleratorTableW(table, nullptr, 0), 4);
    DestroyAcceleratorTable(table);
}

TEST(Win32Menu, virtual_keys_of_accelerator_keys) {
    const std::pair<const char*, WORD> cases[] = {
        {"A", 'A'},
        {"Z", 'Z'},
        {"0", '0'},
        {"9", '9'},
        {"F1", VK_F1},
        {"F24", VK_F24},
        {"F25", 0},
        {"F0", 0},
        {"Enter", VK_RETURN},
        {"PageUp", VK_PRIOR},
        {"Backquote", VK_OEM_3},
        {"Equal", VK_OEM_PLUS},
        {"Nope", 0},
        {"", 0},
    };
    for (const auto& [key, code] : cases)
        EXPECT_EQ(virtual_key(key), code) << key;
}

// The icon's bitmap: a 32-bit top-down DIB at the small-icon size, premultiplied.
TEST(Win32Menu, icons_become_premultiplied_bitmaps_at_the_small_icon_size) {
    MenuView view = item("pic", "Picture");
    view.kind = MenuItemKind::icon;
    // Top half opaque red, bottom half half-transparent white, at 8 times the target size.
    const int side = GetSystemMetrics(SM_CXSMICON);
    const std::uint32_t source = static_cast<std::uint32_t>(side) * 8;
    MenuIcon icon = solid_icon(source, 255, 255, 255, 128);
    for (std::size_t i = 0; i < icon.rgba.size() / 2; i += 4) {
        icon.rgba[i + 1] = icon.rgba[i + 2] = 0;
        icon.rgba[i + 3] = 255;
    }
    view.icon = icon;
    auto built = Win32Menu::build(menu({view}), MenuKind::popup);
    ASSERT_TRUE(built) << built.error().message;
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_BITMAP;
    ASSERT_TRUE(GetMenuItemInfoW(built->handle(), 0, TRUE, &info));
    DIBSECTION dib{};
    ASSERT_EQ(GetObjectW(info.hbmpItem, sizeof dib, &dib), static_cast<int>(sizeof dib));
    EXPECT_EQ(dib.dsBm.bmWidth, side);
    EXPECT_EQ(dib.dsBm.bmHeight, side);
    EXPECT_EQ(dib.dsBm.bmBitsPixel, 32);
    const auto* bits = static_cast<const std::uint8_t*>(dib.dsBm.bmBits);
    ASSERT_NE(bits, nullptr);
    const auto pixel = [&](int x, int y) {
        const std::uint8_t* p = bits + (std::size_t(y) * side + x) * 4;
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    // Rows run from the top, as the icon's do.
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(side - 1, side / 2 - 1), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(side - 1, side - 1), (std::vector<int>{128, 128, 128, 128}));

    // Pixels that do not fill the rows they claim give no bitmap but still the item.
    view.icon->rgba.resize(12);
    auto broken = Win32Menu::build(menu({view}), MenuKind::popup);
    ASSERT_TRUE(broken) << broken.error().message;
    EXPECT_EQ(describe(broken->handle()), "Picture=1");
}

// A plain window of its own class, to own the popups.
class PopupOwner : public testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = DefWindowProcW;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"OrielMenuTestOwner";
        RegisterClassExW(&window_class);
        owner_ = CreateWindowExW(0, L"OrielMenuTestOwner", L"owner", WS_OVERLAPPEDWINDOW, 100, 100,
                                 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(owner_, nullptr);
        ShowWindow(owner_, SW_SHOW);
    }
    void TearDown() override { DestroyWindow(owner_); }

    void post_keys(const std::vector<WPARAM>& keys) {
        for (WPARAM key : keys) {
            PostMessageW(owner_, WM_KEYDOWN, key, 1);
            PostMessageW(owner_, WM_KEYUP, key, 0xC0000001);
        }
    }

    HWND owner_ = nullptr;
};

TEST_F(PopupOwner, keys_in_the_open_popup_choose_or_dismiss) {
    const MenuView view = menu({item("first", "First"), predefined(PredefinedItem::separator),
                                check("second", "Second", false)});
    struct Case {
        const char* name;
        std::vector<WPARAM> keys;
        std::optional<std::string> chosen;
        bool checked;
    };
    const Case cases[] = {
        {"first", {VK_DOWN, VK_RETURN}, "first", false},
        {"second_skips_the_separator", {VK_DOWN, VK_DOWN, VK_RETURN}, "second", true},
        {"escape", {VK_DOWN, VK_ESCAPE}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        post_keys(c.keys);
        auto choice = show_popup(view, owner_, POINT{150, 150});
        ASSERT_TRUE(choice) << c.name << ": " << choice.error().message;
        ASSERT_EQ(choice->has_value(), c.chosen.has_value()) << c.name;
        if (c.chosen) {
            EXPECT_EQ((*choice)->id, *c.chosen) << c.name;
            EXPECT_EQ((*choice)->checked, c.checked) << c.name;
        }
        // Nothing of the menu stays behind in the queue.
        MSG left;
        while (PeekMessageW(&left, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&left);
    }
}

TEST_F(PopupOwner, cancel_mode_closes_the_popup_without_a_choice) {
    PostMessageW(owner_, WM_CANCELMODE, 0, 0);
    auto choice = show_popup(menu({item("first", "First")}), owner_, POINT{150, 150});
    ASSERT_TRUE(choice) << choice.error().message;
    EXPECT_FALSE(choice->has_value());
}

} // namespace
} // namespace oriel::win32
