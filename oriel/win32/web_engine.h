#pragma once

#include "oriel/core/backend.h"
#include "oriel/core/window_clock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The seam between the Win32 window backend and a web engine. The backend owns the native
// window, its message loop and its thread hops; an engine fills a window's client area with a
// web view, puts the page scripts into every page, serves the page files under the
// application's own origin (`services.own_origin`) and is the peer of the window's command
// bridge (`services.bridge`): it attaches itself, delivers every message of the page's bridge
// script on the main thread, sends the answers back and detaches before it goes. No platform
// header appears here: the window handle travels as a void pointer.
namespace oriel::win32 {

// What the engine reports of the page's part in a close of the window (see
// oriel/core/close_sequence.h), on the main thread and never from inside an engine call.
class PageCloseEvents {
  public:
    virtual ~PageCloseEvents() = default;
    // The window is on its way out: a beforeunload question of the page is answered "leave"
    // without asking, and a page that has lost its process is not brought back.
    virtual bool leaving() const = 0;
    // The page let a close asked of it through.
    virtual void page_agreed() = 0;
    // The blank page has loaded in place of the page, whose pagehide and unload have run.
    virtual void page_left() = 0;
    virtual void page_process_ended() = 0;
};

// What an engine is given of the window it fills.
struct EngineWindow {
    // The HWND of the top-level window whose client area the web view covers.
    void* handle = nullptr;
    const WindowSpec& window_spec;
    // The page scripts, page files, own origin and command bridge of the window.
    WindowServices& services;
    // Queues a task to the main thread, where every engine call is made.
    std::function<void(std::function<void()>)> post_to_main;
    // The application's identifier, which names its data folders.
    std::string identifier;
    // Offers a key press that reached the web view to the window's menu shortcuts, as the
    // window message it would have been (WM_KEYDOWN or WM_SYSKEYDOWN), with the keyboard's state
    // as it is now: the shortcut's command when it was one of them (which the page then must not
    // see), to be run from the main loop; empty otherwise. An engine whose view is a window of
    // another process receives the view's keys itself, outside the program's message loop, and
    // in a call that its browser process waits for, so nothing runs during the offer.
    std::function<std::function<void()>(unsigned message, std::uintptr_t wparam,
                                        std::intptr_t lparam)>
        shortcut_key;
    // Where the page's part in a close is reported; it outlives the view.
    PageCloseEvents* close_events = nullptr;
    // The window's clock and timers, for the view's behaviour; it outlives the view.
    WindowClock* clock = nullptr;
};

// The editing commands of the predefined menu items.
enum class EditingCommand { copy, cut, paste, select_all, undo, redo };

// The command's name for the page's document.execCommand.
constexpr std::string_view editing_command_name(EditingCommand command) {
    switch (command) {
    case EditingCommand::copy:
        return "copy";
    case EditingCommand::cut:
        return "cut";
    case EditingCommand::paste:
        return "paste";
    case EditingCommand::select_all:
        return "selectAll";
    case EditingCommand::undo:
        return "undo";
    case EditingCommand::redo:
        return "redo";
    }
    return "";
}

// One window's web view. Every call is made on the main thread.
class EngineView {
  public:
    virtual ~EngineView() = default;
    // The window's client area now has this size in physical pixels.
    virtual void resize(int width, int height) = 0;
    // The window moved on the screen (an engine whose pop-ups and accessibility tree are placed
    // by the window needs telling).
    virtual void moved() {}
    // The window is now shown at `scale` times 96 dots per inch.
    virtual void scale_changed(double) {}
    // Runs `script` in the top-level page.
    virtual Expected<void> evaluate_script(std::string script) = 0;
    // Runs an editing command where the page has its focus, as its keyboard shortcut would.
    virtual void run_editing_command(EditingCommand command) = 0;
    // Whether the window's settings allow the developer tools, and showing or hiding them.
    virtual bool devtools_allowed() const = 0;
    virtual void toggle_devtools() = 0;

    // The page's part in a close of the window, answered through the window's PageCloseEvents.
    // Asks the page whether it may go (its beforeunload). An engine that can ask only by
    // sending the page away does so (PageQuestion::by_leaving).
    virtual void ask_page() = 0;
    // Sends the page away for good: a blank page in its place, so that its pagehide and unload
    // run. Where asking it has sent it away already, that leaving is waited for.
    virtual void leave_page() = 0;
    virtual void end_page_process() = 0;

    // The shell's own downloads of the view (an engine whose downloads are its own has none):
    // the names of the files still being written, in the order they started, and cancelling
    // them, which removes their unfinished files.
    virtual std::vector<std::string> running_downloads() { return {}; }
    virtual void cancel_downloads() {}
};

class WebEngine {
  public:
    virtual ~WebEngine() = default;
    virtual Expected<std::unique_ptr<EngineView>> create_view(EngineWindow window) = 0;
};

// The engine this program was linked with, or none. The product links the engine layer's
// definition; without one, start-up ends at the first window with a fatal error.
std::unique_ptr<WebEngine> make_web_engine();

} // namespace oriel::win32
