// The Win32 window control and its menus through the real calls, under Wine on an X server: a
// real window from the backend, with a web view that records what the window asks of it.
#include "oriel/win32/web_engine.h"
#include "oriel/win32/win32_backend.h"
#include "oriel/win32/win32_title_bar.h"
#include "oriel/win32/win32_window.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

namespace oriel::win32 {
namespace {

struct ViewLog {
    std::vector<std::pair<int, int>> sizes;
    std::vector<std::string> edits;
};

class RecordingView final : public EngineView {
  public:
    RecordingView(std::shared_ptr<ViewLog> log, EngineWindow& window)
        : log_(std::move(log)), close_events_(window.close_events),
          post_to_main_(window.post_to_main) {}
    void resize(int width, int height) override { log_->sizes.emplace_back(width, height); }
    Expected<void> evaluate_script(std::string) override { return {}; }
    void run_editing_command(EditingCommand command) override {
        log_->edits.emplace_back(editing_command_name(command));
    }
    bool devtools_allowed() const override { return false; }
    void toggle_devtools() override {}
    // A page without beforeunload or pagehide, which lets every close through at once.
    void ask_page() override {
        post_to_main_([events = close_events_] { events->page_agreed(); });
    }
    void leave_page() override {
        post_to_main_([events = close_events_] { events->page_left(); });
    }
    void end_page_process() override {}

  private:
    std::shared_ptr<ViewLog> log_;
    PageCloseEvents* close_events_;
    std::function<void(std::function<void()>)> post_to_main_;
};

class RecordingEngine final : public WebEngine {
  public:
    explicit RecordingEngine(std::shared_ptr<ViewLog> log) : log_(std::move(log)) {}
    Expected<std::unique_ptr<EngineView>> create_view(EngineWindow window) override {
        return std::unique_ptr<EngineView>(std::make_unique<RecordingView>(log_, window));
    }

  private:
    std::shared_ptr<ViewLog> log_;
};

MenuView item(MenuItemKind kind, std::string id, std::string accelerator = {}) {
    MenuView view;
    view.kind = kind;
    view.id = id;
    view.text = std::move(id);
    if (!accelerator.empty())
        view.accelerator = parse_accelerator(accelerator).value();
    return view;
}

MenuView predefined(PredefinedItem which) {
    MenuView view = item(MenuItemKind::predefined, "predefined");
    view.predefined = which;
    return view;
}

// File: hello (Ctrl+Shift+H) = 1, wrap = 2, Copy = 3, Minimize = 4, Close Window = 5.
MenuView file_bar() {
    MenuView file = item(MenuItemKind::submenu, "File");
    file.items = {item(MenuItemKind::normal, "hello", "CmdOrCtrl+Shift+H"),
                  item(MenuItemKind::check, "wrap"), predefined(PredefinedItem::copy),
                  predefined(PredefinedItem::minimize), predefined(PredefinedItem::close_window)};
    MenuView bar = item(MenuItemKind::menu, "bar");
    bar.items = {file};
    return bar;
}

// What the desktop window manager was asked for a window's caption, and what it answers.
struct CaptionCall {
    HWND window;
    DWORD attribute;
    BOOL dark;
    bool shown;
};
std::vector<CaptionCall> caption_calls;
HRESULT caption_answer_20 = S_OK;
HRESULT caption_answer_19 = S_OK;

HRESULT WINAPI record_caption(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
    if (size != sizeof(BOOL))
        return E_INVALIDARG;
    caption_calls.push_back(
        {window, attribute, *static_cast<const BOOL*>(value), IsWindowVisible(window) != FALSE});
    return attribute == dark_caption_attribute ? caption_answer_20 : caption_answer_19;
}

// Puts `replacement` in the program's import table in place of `function` of `library`, so
// that the window's own call to the system reaches the test: the window code stays as it
// ships. Gives back what was there.
void* replace_import(const char* library, const char* function, void* replacement) {
    auto* base = reinterpret_cast<std::uint8_t*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* entry =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         entry->Name; ++entry) {
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), library) != 0)
            continue;
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* named =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(named->Name), function) != 0)
                continue;
            DWORD protection = 0;
            VirtualProtect(&slots->u1.Function, sizeof(void*), PAGE_READWRITE, &protection);
            void* const previous = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof(void*), protection, &protection);
            return previous;
        }
    }
    return nullptr;
}

// The window's calls to DwmSetWindowAttribute reach record_caption while it lives.
class CaptionRecording {
  public:
    CaptionRecording() {
        caption_calls.clear();
        caption_answer_20 = S_OK;
        caption_answer_19 = S_OK;
        original_ = replace_import("dwmapi.dll", "DwmSetWindowAttribute",
                                   reinterpret_cast<void*>(&record_caption));
    }
    ~CaptionRecording() {
        if (original_)
            replace_import("dwmapi.dll", "DwmSetWindowAttribute", original_);
    }
    bool active() const { return original_ != nullptr; }

  private:
    void* original_ = nullptr;
};

void set_apps_theme(Theme theme) {
    const DWORD light = theme == Theme::light ? 1 : 0;
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER,
                              L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                              L"AppsUseLightTheme", REG_DWORD, &light, sizeof light),
              ERROR_SUCCESS);
}

std::wstring utf16_of(const char* text) {
    return std::wstring(text, text + std::strlen(text));
}

class Win32WindowTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(backend_.initialise(Identity{"test", "1.0", "com.example.test", {}, {}}));
        WindowSpec window_spec;
        window_spec.label = "main";
        window_spec.title = "Window under test";
        window_spec.width = 400;
        window_spec.height = 300;
        WindowServices services;
        services.window_event = [this](const WindowEvent& event) {
            events_.push_back(event);
            return event.kind == WindowEvent::Kind::close_requested && hold_close_;
        };
        auto window = backend_.create_window(window_spec, std::move(services));
        ASSERT_TRUE(window) << window.error().message;
        window_ = std::move(window).value();
        handle_ = FindWindowW(window_class_name, L"Window under test");
        ASSERT_NE(handle_, nullptr);
        pump();
        events_.clear();
    }

    WindowControl& control() { return *window_->control(); }

    // Runs what the event loop would: posted tasks and the window's messages.
    void pump() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT || Win32Window::translate_accelerator(message))
                continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    void command(WORD id) {
        SendMessageW(handle_, WM_COMMAND, MAKEWPARAM(id, 0), 0);
        pump();
    }

    std::vector<WindowEvent> taken(WindowEvent::Kind kind) {
        std::vector<WindowEvent> found;
        for (const WindowEvent& event : events_) {
            if (event.kind == kind)
                found.push_back(event);
        }
        return found;
    }

    std::shared_ptr<ViewLog> log_ = std::make_shared<ViewLog>();
    Win32Backend backend_{std::make_unique<RecordingEngine>(log_)};
    std::unique_ptr<BackendWindow> window_;
    HWND handle_ = nullptr;
    std::vector<WindowEvent> events_;
    bool hold_close_ = false;
};

TEST_F(Win32WindowTest, a_bar_keeps_the_inner_size_and_moves_the_web_view_below_it) {
    const PhysicalSize size{400, 300};
    EXPECT_EQ(control().inner_size(), size);
    EXPECT_EQ(control().webview_size(), size);
    EXPECT_EQ(control().webview_position(), (PhysicalPosition{0, 0}));
    const PhysicalPosition inner = control().inner_position();

    control().set_menu_bar(file_bar());
    pump();
    ASSERT_NE(GetMenu(handle_), nullptr);
    EXPECT_EQ(GetMenuItemCount(GetMenu(handle_)), 1);
    const int bar = control().webview_position().y;
    EXPECT_GT(bar, 10);
    EXPECT_EQ(control().inner_size(), size);
    EXPECT_EQ(control().inner_position(), inner);
    EXPECT_EQ(control().webview_size(), (PhysicalSize{400, 300 - std::uint32_t(bar)}));
    EXPECT_EQ(log_->sizes.back(), std::make_pair(400, 300 - bar));
    // The bar's own size changes nothing that a page measures.
    EXPECT_TRUE(taken(WindowEvent::Kind::resized).empty());

    control().set_menu_bar(std::nullopt);
    pump();
    EXPECT_EQ(GetMenu(handle_), nullptr);
    EXPECT_EQ(control().webview_size(), size);
    EXPECT_EQ(log_->sizes.back(), std::make_pair(400, 300));
}

TEST_F(Win32WindowTest, bar_commands_become_menu_events_or_act_by_themselves) {
    control().set_menu_bar(file_bar());
    HMENU file = GetSubMenu(GetMenu(handle_), 0);
    ASSERT_NE(file, nullptr);

    command(1);
    command(2);
    EXPECT_EQ(GetMenuState(file, 2, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));
    command(2);
    EXPECT_EQ(GetMenuState(file, 2, MF_BYCOMMAND) & MF_CHECKED, 0u);
    const auto chosen = taken(WindowEvent::Kind::menu_activated);
    ASSERT_EQ(chosen.size(), 3u);
    const std::pair<std::string, bool> expected[] = {
        {"hello", false}, {"wrap", true}, {"wrap", false}};
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        EXPECT_EQ(chosen[i].item_id, expected[i].first) << i;
        EXPECT_EQ(chosen[i].checked, expected[i].second) << i;
        EXPECT_EQ(chosen[i].window_label, "main");
    }

    command(3);
    EXPECT_EQ(log_->edits, std::vector<std::string>{"copy"});
    command(4);
    EXPECT_TRUE(IsIconic(handle_));
    EXPECT_TRUE(control().state().minimized);
    ShowWindow(handle_, SW_RESTORE);
    // Ids the bar did not hand out do nothing.
    events_.clear();
    command(0);
    command(99);
    EXPECT_TRUE(taken(WindowEvent::Kind::menu_activated).empty());

    // Close Window asks the shell, which holds it here.
    hold_close_ = true;
    command(5);
    EXPECT_EQ(taken(WindowEvent::Kind::close_requested).size(), 1u);
    EXPECT_TRUE(IsWindow(handle_));
}

TEST_F(Win32WindowTest, the_bars_shortcuts_are_taken_from_the_key_presses) {
    control().set_menu_bar(file_bar());
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    struct Case {
        const char* name;
        std::vector<int> held;
        bool taken;
    };
    const Case cases[] = {
        {"ctrl_shift", {VK_CONTROL, VK_SHIFT}, true},
        {"ctrl_only", {VK_CONTROL}, false},
        {"plain", {}, false},
    };
    for (const Case& c : cases) {
        BYTE held[256];
        std::copy(std::begin(keys), std::end(keys), held);
        for (int key : c.held)
            held[key] |= 0x80;
        SetKeyboardState(held);
        MSG message{handle_, WM_KEYDOWN, 'H', 1, 0, {}};
        events_.clear();
        EXPECT_EQ(Win32Window::translate_accelerator(message), c.taken) << c.name;
        pump();
        EXPECT_EQ(taken(WindowEvent::Kind::menu_activated).size(), c.taken ? 1u : 0u) << c.name;
    }
    SetKeyboardState(keys);
}

TEST_F(Win32WindowTest, a_close_request_that_the_shell_lets_through_destroys_the_window) {
    control().set_menu_bar(file_bar());
    for (bool hold : {true, false}) {
        hold_close_ = hold;
        events_.clear();
        PostMessageW(handle_, WM_CLOSE, 0, 0);
        pump();
        if (!hold) {
            // The page leaves first, and the window goes a moment after it has.
            const ULONGLONG give_up = GetTickCount64() + 10000;
            while (IsWindow(handle_) && GetTickCount64() < give_up) {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
                pump();
            }
        }
        EXPECT_EQ(taken(WindowEvent::Kind::close_requested).size(), 1u) << hold;
        EXPECT_EQ(IsWindow(handle_) != FALSE, hold);
        EXPECT_EQ(taken(WindowEvent::Kind::destroyed).size(), hold ? 0u : 1u);
    }
}

TEST_F(Win32WindowTest, maximise_and_full_screen_change_the_window_and_come_back) {
    RECT before{};
    GetWindowRect(handle_, &before);
    control().set_maximized(true);
    pump();
    EXPECT_TRUE(IsZoomed(handle_));
    EXPECT_TRUE(control().state().maximized);
    control().set_maximized(false);
    pump();
    EXPECT_FALSE(control().state().maximized);

    MenuView view = item(MenuItemKind::menu, "bar");
    view.items = {predefined(PredefinedItem::fullscreen)};
    control().set_menu_bar(view);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(handle_, MONITOR_DEFAULTTONEAREST), &monitor);
    command(1);
    RECT full{};
    GetWindowRect(handle_, &full);
    EXPECT_TRUE(control().state().fullscreen);
    EXPECT_FALSE(control().state().decorated);
    EXPECT_TRUE(EqualRect(&full, &monitor.rcMonitor));
    command(1);
    RECT after{};
    GetWindowRect(handle_, &after);
    EXPECT_FALSE(control().state().fullscreen);
    EXPECT_TRUE(control().state().decorated);
    EXPECT_TRUE(EqualRect(&after, &before));
}

TEST_F(Win32WindowTest, moves_resizes_and_the_colour_setting_are_reported) {
    const PhysicalPosition inner = control().inner_position();
    SetWindowPos(handle_, nullptr, 0, 0, 500, 420, SWP_NOMOVE | SWP_NOZORDER);
    pump();
    const auto resized = taken(WindowEvent::Kind::resized);
    ASSERT_EQ(resized.size(), 1u);
    EXPECT_EQ(resized[0].size, control().inner_size());
    EXPECT_EQ(control().outer_size(), (PhysicalSize{500, 420}));

    RECT frame{};
    GetWindowRect(handle_, &frame);
    SetWindowPos(handle_, nullptr, frame.left + 30, frame.top + 20, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    pump();
    const auto moved = taken(WindowEvent::Kind::moved);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].position, (PhysicalPosition{inner.x + 30, inner.y + 20}));

    // The apps' colour preference, as the settings app writes it and tells every window.
    const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    for (DWORD light : {0u, 1u}) {
        events_.clear();
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_DWORD, &light,
                                  sizeof light),
                  ERROR_SUCCESS);
        SendMessageW(handle_, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
        // Another setting's change says nothing about colours.
        SendMessageW(handle_, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"));
        pump();
        const Theme expected = light ? Theme::light : Theme::dark;
        EXPECT_EQ(control().theme(), expected);
        const auto changed = taken(WindowEvent::Kind::theme_changed);
        ASSERT_EQ(changed.size(), 1u) << light;
        EXPECT_EQ(changed[0].theme, expected);
    }
}

TEST_F(Win32WindowTest, activation_is_reported_as_focus_and_blur) {
    const HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                       600, 100, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    SetActiveWindow(other);
    pump();
    EXPECT_EQ(taken(WindowEvent::Kind::blurred).size(), 1u);
    EXPECT_FALSE(control().state().focused);
    SetActiveWindow(handle_);
    pump();
    EXPECT_EQ(taken(WindowEvent::Kind::focused).size(), 1u);
    EXPECT_TRUE(control().state().focused);
    DestroyWindow(other);
}

TEST_F(Win32WindowTest, the_window_goes_with_its_owner_and_its_bar) {
    control().set_menu_bar(file_bar());
    window_.reset();
    EXPECT_FALSE(IsWindow(handle_));
    // Its going reported nothing to a shell that is going too.
    EXPECT_TRUE(taken(WindowEvent::Kind::destroyed).empty());
}

struct CaptionCase {
    const char* name;
    HRESULT answer_20;
    HRESULT answer_19;
    std::vector<DWORD> attributes_asked;
    bool taken;
};

class DarkCaption : public testing::TestWithParam<CaptionCase> {};

// Windows 10 from 1809 to 20H1 knows the attribute by its earlier number only.
TEST_P(DarkCaption, asks_the_documented_attribute_and_the_earlier_one_where_it_is_unknown) {
    const CaptionCase& c = GetParam();
    caption_calls.clear();
    caption_answer_20 = c.answer_20;
    caption_answer_19 = c.answer_19;
    const HWND window = CreateWindowExW(0, L"STATIC", L"caption", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                        100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(set_dark_caption(window, Theme::dark, &record_caption), c.taken);
    std::vector<DWORD> asked;
    for (const CaptionCall& call : caption_calls) {
        asked.push_back(call.attribute);
        EXPECT_EQ(call.window, window);
        EXPECT_EQ(call.dark, TRUE);
    }
    EXPECT_EQ(asked, c.attributes_asked);
    DestroyWindow(window);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DarkCaption,
    testing::Values(CaptionCase{"documented_number_taken", S_OK, S_OK, {20}, true},
                    CaptionCase{"earlier_number_taken", E_INVALIDARG, S_OK, {20, 19}, true},
                    CaptionCase{"neither_known", E_INVALIDARG, E_INVALIDARG, {20, 19}, false},
                    CaptionCase{"window_manager_refuses", E_FAIL, S_OK, {20}, false}),
    [](const testing::TestParamInfo<CaptionCase>& info) { return std::string(info.param.name); });

// The caption follows the window's theme: the user's choice for apps while the window has no
// theme setting of its own, and its setting, whatever the user chooses, when it has one.
TEST_F(Win32WindowTest, the_caption_is_dark_when_the_windows_theme_is) {
    CaptionRecording recording;
    ASSERT_TRUE(recording.active()) << "the program imports DwmSetWindowAttribute";
    struct Row {
        const char* title;
        std::optional<Theme> setting;
    };
    for (const Row& row : {Row{"follows the user", std::nullopt}, Row{"always dark", Theme::dark},
                           Row{"always light", Theme::light}}) {
        set_apps_theme(Theme::dark);
        caption_calls.clear();
        WindowSpec window_spec;
        window_spec.label = row.title;
        window_spec.title = row.title;
        window_spec.theme = row.setting;
        std::vector<WindowEvent> events;
        WindowServices services;
        services.window_event = [&](const WindowEvent& event) {
            events.push_back(event);
            return false;
        };
        auto window = backend_.create_window(window_spec, std::move(services));
        ASSERT_TRUE(window) << window.error().message;
        const HWND handle = FindWindowW(window_class_name, utf16_of(row.title).c_str());
        ASSERT_NE(handle, nullptr);
        pump();
        const Theme first = row.setting.value_or(Theme::dark);
        EXPECT_EQ((*window)->control()->theme(), first) << row.title;
        ASSERT_EQ(caption_calls.size(), 1u) << row.title;
        EXPECT_EQ(caption_calls[0].window, handle);
        EXPECT_EQ(caption_calls[0].attribute, dark_caption_attribute);
        EXPECT_EQ(caption_calls[0].dark, first == Theme::dark ? TRUE : FALSE) << row.title;
        EXPECT_FALSE(caption_calls[0].shown) << "set before the window shows";

        caption_calls.clear();
        set_apps_theme(Theme::light);
        SendMessageW(handle, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
        pump();
        const Theme second = row.setting.value_or(Theme::light);
        EXPECT_EQ((*window)->control()->theme(), second) << row.title;
        if (row.setting) {
            EXPECT_TRUE(caption_calls.empty()) << row.title;
        } else {
            ASSERT_EQ(caption_calls.size(), 1u);
            EXPECT_EQ(caption_calls[0].dark, FALSE);
        }
        std::size_t changes = 0;
        for (const WindowEvent& event : events)
            changes += event.kind == WindowEvent::Kind::theme_changed;
        EXPECT_EQ(changes, row.setting ? 0u : 1u) << row.title;
    }
}

// Where the window manager refuses the attribute (as Wine's may, and Windows before 1809
// does), the window opens and follows the theme all the same.
TEST_F(Win32WindowTest, a_refused_caption_changes_nothing_else) {
    CaptionRecording recording;
    ASSERT_TRUE(recording.active());
    caption_answer_20 = E_INVALIDARG;
    caption_answer_19 = E_INVALIDARG;
    set_apps_theme(Theme::dark);
    WindowSpec window_spec;
    window_spec.label = "refused";
    window_spec.title = "refused";
    auto window = backend_.create_window(window_spec, WindowServices{});
    ASSERT_TRUE(window) << window.error().message;
    pump();
    EXPECT_EQ(caption_calls.size(), 2u);
    EXPECT_EQ((*window)->control()->theme(), Theme::dark);
    EXPECT_TRUE(IsWindowVisible(FindWindowW(window_class_name, L"refused")));
}

// The real window manager, whatever it answers, never fails the window.
TEST_F(Win32WindowTest, the_systems_answer_to_a_dark_caption_is_taken_as_it_comes) {
    set_apps_theme(Theme::dark);
    WindowSpec window_spec;
    window_spec.label = "system";
    window_spec.title = "system";
    window_spec.theme = Theme::dark;
    auto window = backend_.create_window(window_spec, WindowServices{});
    ASSERT_TRUE(window) << window.error().message;
    pump();
    const HWND handle = FindWindowW(window_class_name, L"system");
    ASSERT_NE(handle, nullptr);
    const bool taken = set_dark_caption(handle, Theme::dark);
    RecordProperty("dark_caption_taken", taken ? "yes" : "no");
    EXPECT_TRUE(IsWindowVisible(handle));
}

} // namespace
} // namespace oriel::win32
