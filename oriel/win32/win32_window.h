#pragma once

#include "oriel/core/backend.h"
#include "oriel/core/close_sequence.h"
#include "oriel/core/window_lifecycle.h"
#include "oriel/win32/web_engine.h"
#include "oriel/win32/win32_download_question.h"
#include "oriel/win32/win32_handles.h"
#include "oriel/win32/win32_menu.h"
#include "oriel/win32/win32_window_clock.h"
#include "oriel/win32/window_style.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace oriel::win32 {

class Win32Backend;

// The class of the shell's top-level windows.
inline constexpr const wchar_t* window_class_name = L"OrielWindow";

// Registers the class of the shell's top-level windows, with the program's icon (group 32512).
Expected<void> register_window_class(HINSTANCE instance);

// Logical to physical pixels on the screen.
double screen_scale();

// Whether `handle` is a top-level window of the shell's class.
bool is_shell_window(HWND handle);
// Asks every window of the shell to close, as its close button would: the close request of
// each decides.
void close_every_shell_window();
// Brings the shell's shown windows forward, as a second start of the program asks: minimised
// ones are restored, and the one on top takes the foreground. Hidden windows stay hidden, as
// the program hid them.
void present_shell_windows();

// A top-level window whose client area holds one web view of the same label.
//
// A menu bar set with SetMenu sits in the window's non-client area, between the caption and
// the client area, so the system takes its height from the client area. The window control
// counts the bar into the inner size, as on the other platforms: the inner size and position
// are those of the bar and the client area together and do not change when a bar comes or goes;
// the web view fills the client area, below the bar, and shrinks by the bar's height.
//
// Every close (the close button, Alt+F4, Ctrl+W, the menu's Close and Quit, window.close(), a
// log-off or shut-down) goes through the window's CloseSequence, which the window carries out
// with its engine view.
class Win32Window final : public BackendWindow,
                          public WebView,
                          public WindowControl,
                          private CloseOrders,
                          private PageCloseEvents {
  public:
    static Expected<std::unique_ptr<Win32Window>> create(Win32Backend& backend, WebEngine& engine,
                                                         const WindowSpec& window_spec,
                                                         WindowServices services);
    ~Win32Window() override;

    std::string_view label() const override { return label_; }
    std::vector<WebView*> webviews() override;
    Expected<void> evaluate_script(std::string script) override;
    WindowControl* control() override { return this; }

    std::string title() override;
    PhysicalSize inner_size() override;
    PhysicalSize outer_size() override;
    PhysicalPosition inner_position() override;
    PhysicalPosition outer_position() override;
    double scale_factor() override;
    WindowState state() override;
    Theme theme() override;
    std::optional<Monitor> current_monitor() override;
    std::optional<Monitor> primary_monitor() override;
    std::vector<Monitor> available_monitors() override;
    PhysicalPosition cursor_position() override;
    void set_maximized(bool maximized) override;
    void close() override;
    void close_kept() override;
    PhysicalPosition webview_position() override;
    PhysicalSize webview_size() override;
    bool devtools_allowed() override;
    void toggle_devtools() override;
    void set_menu_bar(std::optional<MenuView> bar) override;
    void popup_menu(const MenuView& menu, std::optional<PhysicalPosition> at) override;

    LRESULT on_message(HWND handle, UINT message, WPARAM wparam, LPARAM lparam);

    // Sends a key press that is a shortcut of a shell window's menu bar to that window as its
    // command, and answers whether it did; the message loop then dispatches nothing.
    static bool translate_accelerator(MSG& message);
    // The same for a key press that the web view received itself.
    bool translate_shortcut(MSG& message);
    // The command of the shortcut that `message` presses with the keyboard as it is now, to be
    // run later; empty when it presses none.
    std::function<void()> shortcut_command(const MSG& message);

  private:
    Win32Window(Win32Backend& backend, const WindowSpec& window_spec, WindowServices services);
    Expected<void> build(WebEngine& engine, const WindowSpec& window_spec);
    void apply_icon();
    void show(const WindowSpec& window_spec);

    bool report(WindowEvent event);
    // Reports from the event loop: the system sends size, move and focus messages from inside
    // calls such as SetMenu and ShowWindow, which a module may make while it handles a call.
    void report_later(WindowEvent event);
    void report_geometry();
    void layout();
    // The client area's rectangle on the screen, and the menu bar's height above it.
    RECT client_on_screen() const;
    int menu_bar_height() const;
    void on_command(UINT command);
    void choose(const MenuChoice& choice);
    void run_predefined(PredefinedItem item, const AboutInfo& about);
    void set_fullscreen(bool fullscreen);
    // Tells the backend, once, that this window is on its way out.
    void going();
    // Draws the caption in the window's theme: dark where the theme is dark.
    void apply_caption_theme();

    // The close's orders and the page's answers (win32_window_close.cpp).
    bool ask_shell() override;
    void ask_page() override;
    std::vector<std::string> running_downloads() override;
    void ask_about_downloads(const std::vector<std::string>& names) override;
    void bring_question_forward() override;
    void dismiss_question() override;
    void cancel_downloads() override;
    void leave_page() override;
    void end_page_process() override;
    void destroy() override;
    bool leaving() const override;
    void page_agreed() override;
    void page_left() override;
    void page_process_ended() override;
    // Ctrl+W, which closes the window as on every platform.
    bool close_shortcut(const MSG& message);
    // A log-off or shut-down: the page leaves before the message is answered, since the session
    // may end any time after.
    void end_session(HWND handle);

    Win32Backend& backend_;
    std::string label_;
    WindowServices services_;
    TrackLimits limits_;
    WindowHandle window_;
    IconHandle big_icon_;
    IconHandle small_icon_;
    std::unique_ptr<EngineView> view_;

    std::optional<Win32Menu> bar_;
    AcceleratorHandle accelerators_;
    bool closable_ = true;
    // The backend has been told that this window is going.
    bool going_ = false;
    bool fullscreen_ = false;
    // What the window goes back to when it leaves full screen.
    WindowStyle windowed_style_;
    RECT windowed_rect_{};
    GeometryReports geometry_;
    // The window's own theme setting, which the user's choice for apps does not change.
    std::optional<Theme> theme_setting_;
    Theme last_theme_ = Theme::light;
    Win32WindowClock clock_;
    DownloadQuestion download_question_;
    CloseSequence close_;
};

} // namespace oriel::win32
