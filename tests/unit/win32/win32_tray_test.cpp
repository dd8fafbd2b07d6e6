// The Win32 tray under Wine: its hidden window is real and gets the shell's messages as the
// shell sends them; what the tray asks of the shell goes to a recording in place of
// Shell_NotifyIconW, so that every field it sends can be checked.
#include "oriel/win32/win32_tray.h"
#include "oriel/win32/win32_window.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace oriel::win32 {
namespace {

constexpr UINT shown = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;

// One call to the shell, as the recording keeps it.
struct Sent {
    DWORD message = 0;
    UINT flags = 0;
    std::u16string tip;
    UINT version = 0;
    UINT id = 0;
    HWND window = nullptr;
    UINT callback = 0;
    HICON icon = nullptr;
    // Whether the icon that was shown before this call was still there during it.
    bool previous_icon_alive = false;
};

// What a case expects of a call; ids, windows and icons are checked apart.
struct Call {
    DWORD message;
    UINT flags;
    std::u16string tip;
    UINT version = 0;
    bool operator==(const Call&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Call& call) {
    const char* names[] = {"ADD", "MODIFY", "DELETE", "SETFOCUS", "SETVERSION"};
    out << (call.message < 5 ? names[call.message] : "?") << " flags " << call.flags << " tip \"";
    for (char16_t unit : call.tip)
        out << (unit < 128 ? static_cast<char>(unit) : '#');
    return out << "\" (" << call.tip.size() << " units) version " << call.version;
}

bool icon_alive(HICON icon) {
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info))
        return false;
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return true;
}

class Shell {
  public:
    TrayOptions options() {
        TrayOptions options;
        options.notify = notify();
        return options;
    }

    NotifyIcon notify() {
        return [this](DWORD message, const NOTIFYICONDATAW& data) {
            EXPECT_EQ(data.cbSize, sizeof(NOTIFYICONDATAW));
            sent.push_back({message, data.uFlags,
                            std::u16string(reinterpret_cast<const char16_t*>(data.szTip)),
                            message == NIM_SETVERSION ? data.uVersion : 0, data.uID, data.hWnd,
                            data.uCallbackMessage, data.hIcon, icon_alive(last_icon)});
            if (message == NIM_ADD || message == NIM_MODIFY)
                last_icon = data.hIcon;
            return present;
        };
    }

    std::vector<Call> calls() const {
        std::vector<Call> out;
        for (const Sent& call : sent)
            out.push_back({call.message, call.flags, call.tip, call.version});
        return out;
    }

    std::vector<Sent> sent;
    HICON last_icon = nullptr;
    bool present = true;
};

std::vector<Call> added(std::u16string tip = u"") {
    return {{NIM_ADD, shown, std::move(tip)}, {NIM_SETVERSION, 0, u"", NOTIFYICON_VERSION_4}};
}

std::vector<Call> operator+(std::vector<Call> first, const std::vector<Call>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

std::vector<Call> modified(std::u16string tip) {
    return {{NIM_MODIFY, shown, std::move(tip)}};
}

const std::vector<Call> deleted = {{NIM_DELETE, 0, u""}};

std::u16string units(std::size_t count, char16_t unit = u'a') {
    return std::u16string(count, unit);
}

struct CallCase {
    const char* name;
    void (*steps)(std::unique_ptr<TrayIcon>& icon);
    std::vector<Call> expected;
};

void PrintTo(const CallCase& c, std::ostream* out) {
    *out << c.name;
}

class TrayCallsTest : public ::testing::TestWithParam<CallCase> {};

TEST_P(TrayCallsTest, calls) {
    Shell shell;
    Win32Tray tray(shell.options());
    auto icon = tray.create("status", {});
    ASSERT_TRUE(icon) << icon.error().message;
    GetParam().steps(*icon);
    EXPECT_EQ(shell.calls(), GetParam().expected);
    for (const Sent& call : shell.sent) {
        EXPECT_EQ(call.window, tray.owner());
        EXPECT_EQ(call.id, shell.sent.front().id);
        if (call.flags & NIF_MESSAGE) {
            EXPECT_EQ(call.callback, Win32Tray::callback_message);
        }
        if (call.flags & NIF_ICON) {
            EXPECT_NE(call.icon, nullptr);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Icon, TrayCallsTest,
    ::testing::Values(
        CallCase{"made", [](auto&) {}, added()},
        CallCase{"tooltip", [](auto& icon) { icon->set_tooltip("Syncing"); },
                 added() + modified(u"Syncing")},
        CallCase{"unchanged_tooltip",
                 [](auto& icon) {
                     icon->set_tooltip("Syncing");
                     icon->set_tooltip("Syncing");
                     icon->set_menu_on_left_click(false);
                     icon->set_menu(oriel::MenuView{});
                 },
                 added() + modified(u"Syncing")},
        CallCase{"title_without_tooltip",
                 [](auto& icon) {
                     icon->set_title("Notes");
                     icon->set_tooltip("All synced");
                     icon->set_title("Other");
                     icon->set_tooltip(std::nullopt);
                 },
                 added() + modified(u"Notes") + modified(u"All synced") + modified(u"Other")},
        CallCase{"long_tip", [](auto& icon) { icon->set_tooltip(std::string(200, 'a')); },
                 added() + modified(units(127))},
        CallCase{"pair_at_the_cut",
                 [](auto& icon) { icon->set_tooltip(std::string(126, 'a') + "\U0001F600"); },
                 added() + modified(units(126))},
        CallCase{"pair_that_fits",
                 [](auto& icon) { icon->set_tooltip(std::string(125, 'a') + "\U0001F600b"); },
                 added() + modified(units(125) + u"\U0001F600")},
        CallCase{"wide_characters",
                 [](auto& icon) {
                     std::string text;
                     for (int i = 0; i < 130; ++i)
                         text += "\xC3\xA9";
                     icon->set_tooltip(text);
                 },
                 added() + modified(units(127, u'\u00E9'))},
        CallCase{"zero_ends_the_tip", [](auto& icon) { icon->set_tooltip(std::string("a\0b", 3)); },
                 added() + modified(u"a")},
        CallCase{"hidden_and_shown",
                 [](auto& icon) {
                     icon->set_visible(false);
                     icon->set_visible(false);
                     icon->set_visible(true);
                     icon->set_visible(true);
                 },
                 added() + deleted + added()},
        CallCase{"changed_while_hidden",
                 [](auto& icon) {
                     icon->set_visible(false);
                     icon->set_tooltip("Paused");
                     icon->set_visible(true);
                 },
                 added() + deleted + added(u"Paused")},
        CallCase{"removed", [](auto& icon) { icon.reset(); }, added() + deleted},
        CallCase{"removed_while_hidden",
                 [](auto& icon) {
                     icon->set_visible(false);
                     icon.reset();
                 },
                 added() + deleted}),
    [](const auto& info) { return std::string(info.param.name); });

oriel::Expected<std::optional<MenuChoice>> chose(std::string id, PredefinedItem predefined,
                                                 bool checked) {
    MenuChoice choice;
    choice.id = std::move(id);
    choice.predefined = predefined;
    choice.checkable = checked;
    choice.checked = checked;
    return std::optional<MenuChoice>(std::move(choice));
}

// A menu of one item.
MenuView menu_of(MenuItemKind kind, std::string id) {
    MenuView item;
    item.kind = kind;
    item.id = std::move(id);
    item.text = item.id;
    MenuView menu;
    menu.kind = MenuItemKind::menu;
    menu.items.push_back(std::move(item));
    return menu;
}

MenuIcon solid(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    MenuIcon icon{{}, 4, 4};
    for (int i = 0; i < 16; ++i)
        icon.rgba.insert(icon.rgba.end(), {red, green, blue, 255});
    return icon;
}

TEST(Win32Tray, the_owner_is_a_hidden_top_level_window) {
    Shell shell;
    Win32Tray tray(shell.options());
    EXPECT_EQ(tray.owner(), nullptr);
    auto icon = tray.create("status", {});
    ASSERT_TRUE(icon) << icon.error().message;
    ASSERT_NE(tray.owner(), nullptr);
    EXPECT_FALSE(IsWindowVisible(tray.owner()));
    // A message-only window would have the message window as its parent.
    EXPECT_EQ(GetAncestor(tray.owner(), GA_PARENT), GetDesktopWindow());
}

TEST(Win32Tray, icons_have_ids_of_their_own) {
    Shell shell;
    Win32Tray tray(shell.options());
    auto first = tray.create("first", {});
    auto second = tray.create("second", {});
    ASSERT_TRUE(first && second);
    ASSERT_EQ(shell.sent.size(), 4u);
    const UINT first_id = shell.sent[0].id;
    const UINT second_id = shell.sent[2].id;
    EXPECT_NE(first_id, second_id);
    // Version 4 of the protocol gives the id 16 bits of the callback message.
    EXPECT_GT(first_id, 0u);
    EXPECT_LE(second_id, 0xFFFFu);
    first->reset();
    EXPECT_EQ(shell.sent.back().message, static_cast<DWORD>(NIM_DELETE));
    EXPECT_EQ(shell.sent.back().id, first_id);
}

TEST(Win32Tray, a_new_picture_replaces_the_old_once_the_shell_has_it) {
    Shell shell;
    Win32Tray tray(shell.options());
    auto icon = tray.create("status", {});
    ASSERT_TRUE(icon);
    const HICON default_icon = shell.sent.front().icon;
    ASSERT_NE(default_icon, nullptr);

    (*icon)->set_icon(solid(255, 0, 0));
    const HICON red = shell.sent.back().icon;
    EXPECT_EQ(shell.sent.back().message, static_cast<DWORD>(NIM_MODIFY));
    EXPECT_NE(red, default_icon);
    EXPECT_TRUE(icon_alive(red));

    (*icon)->set_icon(solid(0, 0, 255));
    const Sent blue = shell.sent.back();
    EXPECT_EQ(blue.message, static_cast<DWORD>(NIM_MODIFY));
    EXPECT_NE(blue.icon, red);
    EXPECT_TRUE(blue.previous_icon_alive);
    EXPECT_FALSE(icon_alive(red));

    (*icon)->set_icon(std::nullopt);
    EXPECT_EQ(shell.sent.back().icon, default_icon);
    EXPECT_TRUE(shell.sent.back().previous_icon_alive);
    EXPECT_FALSE(icon_alive(blue.icon));
    // The program's own icon is shared, and stays.
    EXPECT_TRUE(icon_alive(default_icon));
}

TEST(Win32Tray, the_shell_starting_again_gets_every_shown_icon_back) {
    Shell shell;
    Win32Tray tray(shell.options());
    auto shown_icon = tray.create("shown", {});
    auto hidden_icon = tray.create("hidden", {});
    ASSERT_TRUE(shown_icon && hidden_icon);
    (*shown_icon)->set_tooltip("Here");
    (*hidden_icon)->set_visible(false);
    const UINT shown_id = shell.sent.front().id;
    shell.sent.clear();

    SendMessageW(tray.owner(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_EQ(shell.calls(), added(u"Here"));
    for (const Sent& call : shell.sent)
        EXPECT_EQ(call.id, shown_id);
}

TEST(Win32Tray, an_icon_waits_for_a_shell_to_take_it) {
    Shell shell;
    shell.present = false;
    Win32Tray tray(shell.options());
    auto icon = tray.create("status", {});
    ASSERT_TRUE(icon) << "an icon is made without a shell";
    (*icon)->set_tooltip("Waiting");
    EXPECT_EQ(shell.calls(),
              (std::vector<Call>{{NIM_ADD, shown, u""}, {NIM_ADD, shown, u"Waiting"}}));

    shell.present = true;
    shell.sent.clear();
    SendMessageW(tray.owner(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_EQ(shell.calls(), added(u"Waiting"));
    icon->reset();
    EXPECT_EQ(shell.calls(), added(u"Waiting") + deleted);
}

// The shell's clicks, as version 4 sends them: the event and the icon's id in lParam, the
// anchor point in wParam.
struct Click {
    std::string kind;
    std::string button;
    int x;
    int y;
    bool operator==(const Click&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Click& click) {
    return out << click.kind << " " << click.button << " at " << click.x << "," << click.y;
}

struct ClickCase {
    const char* name;
    UINT event;
    short x;
    short y;
    bool menu_on_left;
    bool has_menu;
    std::vector<Click> clicks;
    bool menu_shown;
};

void PrintTo(const ClickCase& c, std::ostream* out) {
    *out << c.name;
}

class TrayClickTest : public ::testing::TestWithParam<ClickCase> {};

TEST_P(TrayClickTest, clicks) {
    const ClickCase& c = GetParam();
    Shell shell;
    std::vector<Click> clicks;
    std::vector<POINT> menus;
    std::vector<std::pair<std::string, bool>> chosen;
    TrayOptions options = shell.options();
    HWND shown_for = nullptr;
    options.show_menu = [&](const MenuView& menu, HWND owner, POINT at) {
        shown_for = owner;
        EXPECT_EQ(menu.items.at(0).id, "sync");
        menus.push_back(at);
        return chose("sync", PredefinedItem::none, true);
    };
    Win32Tray tray(std::move(options));
    TrayCallbacks callbacks;
    callbacks.clicked = [&](const TrayClick& click) {
        const char* buttons[] = {"Left", "Right", "Middle"};
        clicks.push_back({click.kind == TrayClick::Kind::click ? "Click" : "DoubleClick",
                          buttons[static_cast<int>(click.button)], click.position.x,
                          click.position.y});
    };
    callbacks.menu_activated = [&](const std::string& id, bool checked) {
        chosen.emplace_back(id, checked);
    };
    auto icon = tray.create("status", std::move(callbacks));
    ASSERT_TRUE(icon);
    (*icon)->set_menu_on_left_click(c.menu_on_left);
    if (c.has_menu)
        (*icon)->set_menu(menu_of(MenuItemKind::check, "sync"));
    const UINT id = shell.sent.front().id;

    SendMessageW(tray.owner(), Win32Tray::callback_message,
                 MAKEWPARAM(static_cast<WORD>(c.x), static_cast<WORD>(c.y)),
                 MAKELPARAM(c.event, id));
    // An event for an icon that is not there reaches nobody.
    SendMessageW(tray.owner(), Win32Tray::callback_message, MAKEWPARAM(1, 1),
                 MAKELPARAM(c.event, id + 1));

    EXPECT_EQ(clicks, c.clicks);
    ASSERT_EQ(menus.size(), c.menu_shown ? 1u : 0u);
    if (c.menu_shown) {
        EXPECT_EQ(shown_for, tray.owner());
        EXPECT_EQ(menus[0].x, c.x);
        EXPECT_EQ(menus[0].y, c.y);
        EXPECT_EQ(chosen, (std::vector<std::pair<std::string, bool>>{{"sync", true}}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shell, TrayClickTest,
    ::testing::Values(
        ClickCase{"select", NIN_SELECT, 120, 40, false, false, {{"Click", "Left", 120, 40}}, false},
        ClickCase{"select_shows_menu",
                  NIN_SELECT,
                  120,
                  40,
                  true,
                  true,
                  {{"Click", "Left", 120, 40}},
                  true},
        ClickCase{"select_menu_on_right_only",
                  NIN_SELECT,
                  120,
                  40,
                  false,
                  true,
                  {{"Click", "Left", 120, 40}},
                  false},
        ClickCase{"select_without_menu",
                  NIN_SELECT,
                  120,
                  40,
                  true,
                  false,
                  {{"Click", "Left", 120, 40}},
                  false},
        ClickCase{
            "key_select", NIN_KEYSELECT, 7, 9, false, false, {{"Click", "Left", 7, 9}}, false},
        ClickCase{"context_menu",
                  WM_CONTEXTMENU,
                  300,
                  700,
                  false,
                  true,
                  {{"Click", "Right", 300, 700}},
                  true},
        ClickCase{"context_without_menu",
                  WM_CONTEXTMENU,
                  300,
                  700,
                  true,
                  false,
                  {{"Click", "Right", 300, 700}},
                  false},
        ClickCase{"middle", WM_MBUTTONUP, 5, 6, true, true, {{"Click", "Middle", 5, 6}}, false},
        ClickCase{
            "double", WM_LBUTTONDBLCLK, 5, 6, true, true, {{"DoubleClick", "Left", 5, 6}}, false},
        ClickCase{"right_double",
                  WM_RBUTTONDBLCLK,
                  5,
                  6,
                  true,
                  true,
                  {{"DoubleClick", "Right", 5, 6}},
                  false},
        ClickCase{"left_of_the_primary_screen",
                  NIN_SELECT,
                  -300,
                  -20,
                  false,
                  false,
                  {{"Click", "Left", -300, -20}},
                  false},
        // Each release is followed by the event that stands for it.
        ClickCase{"left_release", WM_LBUTTONUP, 1, 1, true, true, {}, false},
        ClickCase{"right_release", WM_RBUTTONUP, 1, 1, true, true, {}, false},
        ClickCase{"press", WM_LBUTTONDOWN, 1, 1, true, true, {}, false},
        ClickCase{"move", WM_MOUSEMOVE, 1, 1, true, true, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Win32Tray, an_icon_closed_while_its_menu_is_open_is_left_alone) {
    Shell shell;
    std::unique_ptr<TrayIcon> icon;
    std::vector<std::string> chosen;
    TrayOptions options = shell.options();
    options.show_menu = [&](const MenuView&, HWND, POINT) {
        icon.reset();
        return chose("quit", PredefinedItem::none, false);
    };
    Win32Tray tray(std::move(options));
    TrayCallbacks callbacks;
    callbacks.menu_activated = [&](const std::string& id, bool) { chosen.push_back(id); };
    auto made = tray.create("status", std::move(callbacks));
    ASSERT_TRUE(made);
    icon = std::move(*made);
    icon->set_menu(menu_of(MenuItemKind::normal, "quit"));
    const UINT id = shell.sent.front().id;
    SendMessageW(tray.owner(), Win32Tray::callback_message, 0, MAKELPARAM(WM_CONTEXTMENU, id));
    EXPECT_EQ(icon, nullptr);
    EXPECT_EQ(shell.calls(), added() + deleted);
    EXPECT_EQ(chosen, std::vector<std::string>{"quit"});
}

TEST(Win32Tray, menu_choices) {
    // A stand-in for the main window, of the class of the shell's windows.
    ASSERT_TRUE(register_window_class(GetModuleHandleW(nullptr)));
    struct Case {
        const char* name;
        oriel::Expected<std::optional<MenuChoice>> answer;
        std::vector<std::pair<std::string, bool>> activated;
        bool windows_closed;
    };
    const Case cases[] = {
        {"item", chose("sync", PredefinedItem::none, false), {{"sync", false}}, false},
        {"check_item", chose("sync", PredefinedItem::none, true), {{"sync", true}}, false},
        {"dismissed", std::optional<MenuChoice>(), {}, false},
        {"failed", fail("no menu"), {}, false},
        {"quit", chose("quit", PredefinedItem::quit, false), {}, true},
        {"about", chose("about", PredefinedItem::about, false), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HWND main =
            CreateWindowExW(0, window_class_name, L"main", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(main, nullptr);
        Shell shell;
        TrayOptions options = shell.options();
        options.show_menu = [&](const MenuView&, HWND, POINT) { return c.answer; };
        Win32Tray tray(std::move(options));
        std::vector<std::pair<std::string, bool>> activated;
        TrayCallbacks callbacks;
        callbacks.menu_activated = [&](const std::string& id, bool checked) {
            activated.emplace_back(id, checked);
        };
        auto icon = tray.create("status", std::move(callbacks));
        ASSERT_TRUE(icon);
        (*icon)->set_menu(menu_of(MenuItemKind::normal, "sync"));
        SendMessageW(tray.owner(), Win32Tray::callback_message, 0,
                     MAKELPARAM(WM_CONTEXTMENU, shell.sent.front().id));
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        EXPECT_EQ(activated, c.activated);
        EXPECT_EQ(!IsWindow(main), c.windows_closed);
        if (IsWindow(main))
            DestroyWindow(main);
    }
}

TEST(Win32Tray, a_failure_in_a_click_goes_to_the_loop_not_into_the_system) {
    Shell shell;
    std::exception_ptr failure;
    TrayOptions options = shell.options();
    options.on_error = [&](std::exception_ptr error) { failure = error; };
    Win32Tray tray(std::move(options));
    TrayCallbacks callbacks;
    callbacks.clicked = [](const TrayClick&) { throw std::runtime_error("page gone"); };
    auto icon = tray.create("status", std::move(callbacks));
    ASSERT_TRUE(icon);
    SendMessageW(tray.owner(), Win32Tray::callback_message, 0,
                 MAKELPARAM(NIN_SELECT, shell.sent.front().id));
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), std::runtime_error);
}

} // namespace
} // namespace oriel::win32
