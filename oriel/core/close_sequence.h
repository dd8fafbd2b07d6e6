#pragma once

#include "oriel/core/window_clock.h"

#include <chrono>
#include <string>
#include <vector>

namespace oriel {

// How a close came about.
enum class CloseKind {
    // The user (close button, Ctrl+W, the menu) or the page (window.close()): the shell's
    // listeners, the page and, for running downloads, the user may keep the window.
    asked,
    // A termination signal, a log-off or a shut-down: nothing is asked, the window's downloads
    // are cancelled, and the window leaves as any other.
    forced,
};

// The user's answer to the question about the window's running downloads.
enum class DownloadsAnswer { cancel_downloads, keep_window };

// How the engine asks the page whether it may go.
enum class PageQuestion {
    // Without letting it go: the page stays as it was when it agrees (a try-close call).
    before_leaving,
    // Only by sending it away (a navigation that its beforeunload may stop): once it agreed it
    // has gone, so what else could keep the window is asked before it.
    by_leaving,
};

struct CloseTiming {
    // The network process sends what the leaving page queued (beacons, keep-alive fetches) on
    // its own; this is the time it gets after the page has gone.
    std::chrono::milliseconds send_grace{250};
    // The longest a window waits for its page to go: a page that never finishes leaving (a
    // script that does not return) does not keep the program running behind a hidden window.
    std::chrono::milliseconds leave_deadline{5000};
    // The longest the shell's close listeners may take to answer a close they hold: one that
    // never answers would keep the window for good, against the window manager's close too.
    // A listener that keeps the window answers so at once and is not held to this.
    std::chrono::milliseconds shell_deadline{5000};
};

// What a closing window has its backend do. Each order is carried out as it comes; the
// backend's answers come back as the inputs of CloseSequence.
class CloseOrders {
  public:
    virtual ~CloseOrders() = default;
    // Offers the close to the shell's close listeners; true when they hold it, and the shell
    // then calls CloseSequence::shell_proceeds() if it goes on, or CloseSequence::shell_kept()
    // if they keep the window.
    virtual bool ask_shell() = 0;
    // Asks the page whether it may go (its beforeunload, through the engine); the answer comes
    // as CloseSequence::page_agreed(); a page that stays says nothing, and the window with it.
    virtual void ask_page() = 0;
    // The names of the window's downloads that are still being written.
    virtual std::vector<std::string> running_downloads() = 0;
    // Asks the user whether to cancel `names` or keep the window; the answer comes as
    // CloseSequence::downloads_answered().
    virtual void ask_about_downloads(const std::vector<std::string>& names) = 0;
    virtual void bring_question_forward() = 0;
    virtual void dismiss_question() = 0;
    virtual void cancel_downloads() = 0;
    // Hides the window at once, answers Cancel to the dialogs over it, keeps the page out of
    // the back-forward cache and loads a blank page in its place, so that its pagehide and
    // unload run; CloseSequence::page_left() follows once the blank page has loaded.
    virtual void leave_page() = 0;
    virtual void end_page_process() = 0;
    // Destroys the window. The sequence may go with it: it touches nothing after this order.
    virtual void destroy() = 0;
};

// The decisions of a window's close: who is asked, in which order, and how the window goes.
// A close request asks the shell's listeners first, then the page, and, when downloads of the
// window are still being written, the user last, since only then does the answer decide.
// Leaving, the window goes from the screen at once and the page behind it; the window is
// destroyed a moment after the page has gone, at once when its process has ended, and at the
// deadline when the page never goes.
class CloseSequence {
  public:
    enum class Stage {
        // Nothing under way: a close may be asked, held by the shell or refused by the page.
        open,
        // The question about running downloads is up.
        asking_about_downloads,
        leaving,
        finished,
    };

    CloseSequence(CloseOrders& orders, WindowClock& clock, CloseTiming timing = {},
                  PageQuestion page_question = PageQuestion::before_leaving);
    CloseSequence(const CloseSequence&) = delete;
    CloseSequence& operator=(const CloseSequence&) = delete;

    Stage stage() const { return stage_; }
    // The window is on its way out: nothing keeps it any more, and its page is not recovered.
    bool leaving() const { return stage_ == Stage::leaving || stage_ == Stage::finished; }

    void request(CloseKind kind);
    // Goes on with a close that the shell held, or one the shell asks for itself: the page
    // may still keep the window.
    void shell_proceeds();
    // The shell's listeners answered the close they held by keeping the window.
    void shell_kept();
    void page_agreed();
    void downloads_answered(DownloadsAnswer answer);
    // The blank page has loaded: the page's pagehide and unload have run.
    void page_left();
    // The page's process has ended (crashed, killed, or taken down with the program's process
    // group): a leaving window has nothing left to wait for.
    void page_process_ended();
    // The page asks its beforeunload question: true when the answer is "leave" without asking
    // anybody, since the window is going already.
    bool before_unload_asked() const { return leaving(); }

  private:
    void ask_page();
    // After the page agreed (or, where asking it sends it away, before asking it).
    bool downloads_keep_window();
    void leave();
    void finish();

    CloseOrders& orders_;
    CloseTiming timing_;
    PageQuestion page_question_;
    Stage stage_ = Stage::open;
    // The page is being asked by sending it away: its agreement is the leaving itself.
    bool page_sent_away_ = false;
    WindowTimer grace_;
    WindowTimer deadline_;
    // Runs while the shell's listeners hold a close without having answered.
    WindowTimer shell_deadline_;
};

} // namespace oriel
