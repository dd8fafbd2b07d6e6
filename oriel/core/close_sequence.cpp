#include "oriel/core/close_sequence.h"

namespace oriel {

CloseSequence::CloseSequence(CloseOrders& orders, WindowClock& clock, CloseTiming timing,
                             PageQuestion page_question)
    : orders_(orders), timing_(timing), page_question_(page_question), grace_(clock),
      deadline_(clock), shell_deadline_(clock) {}

void CloseSequence::request(CloseKind kind) {
    if (kind == CloseKind::forced) {
        if (stage_ == Stage::finished)
            return;
        if (stage_ == Stage::asking_about_downloads) {
            stage_ = Stage::open;
            orders_.dismiss_question();
        }
        shell_deadline_.cancel();
        orders_.cancel_downloads();
        return leave();
    }
    if (stage_ != Stage::open) {
        // The user is being asked about the downloads already; that answer settles this close.
        if (stage_ == Stage::asking_about_downloads)
            orders_.bring_question_forward();
        return;
    }
    if (orders_.ask_shell()) {
        // Counted from the first request that the listeners left unanswered: asking again
        // does not give them longer.
        if (!shell_deadline_.running())
            shell_deadline_.start(timing_.shell_deadline, [this] {
                if (stage_ == Stage::open)
                    ask_page();
            });
        return;
    }
    ask_page();
}

void CloseSequence::shell_kept() {
    shell_deadline_.cancel();
}

void CloseSequence::shell_proceeds() {
    shell_deadline_.cancel();
    if (stage_ == Stage::asking_about_downloads)
        return orders_.bring_question_forward();
    if (stage_ == Stage::open)
        ask_page();
}

void CloseSequence::ask_page() {
    // Where asking the page sends it away, the downloads are asked about first: once the page
    // has agreed it is gone, and keeping the window would keep it without its page.
    if (page_question_ == PageQuestion::by_leaving && downloads_keep_window())
        return;
    orders_.ask_page();
}

void CloseSequence::page_agreed() {
    if (stage_ == Stage::asking_about_downloads)
        return orders_.bring_question_forward();
    if (stage_ != Stage::open)
        return;
    if (page_question_ == PageQuestion::before_leaving && downloads_keep_window())
        return;
    leave();
}

bool CloseSequence::downloads_keep_window() {
    const std::vector<std::string> running = orders_.running_downloads();
    if (running.empty())
        return false;
    stage_ = Stage::asking_about_downloads;
    orders_.ask_about_downloads(running);
    return true;
}

void CloseSequence::downloads_answered(DownloadsAnswer answer) {
    if (stage_ != Stage::asking_about_downloads)
        return;
    stage_ = Stage::open;
    orders_.dismiss_question();
    if (answer == DownloadsAnswer::keep_window)
        return;
    // Downloads that ended while the question was up keep their files.
    orders_.cancel_downloads();
    if (page_question_ == PageQuestion::by_leaving)
        return orders_.ask_page();
    leave();
}

void CloseSequence::leave() {
    if (stage_ == Stage::leaving || stage_ == Stage::finished)
        return;
    stage_ = Stage::leaving;
    shell_deadline_.cancel();
    // A page busy in a script that does not return would not notice the program's end either:
    // its process is ended with the window.
    deadline_.start(timing_.leave_deadline, [this] {
        // Finished before the process is ended, since an engine may report its end from
        // inside the call, and that report must not destroy the window a second time.
        stage_ = Stage::finished;
        grace_.cancel();
        orders_.end_page_process();
        orders_.destroy();
    });
    orders_.leave_page();
}

void CloseSequence::page_left() {
    if (stage_ == Stage::leaving)
        grace_.start(timing_.send_grace, [this] { finish(); });
}

void CloseSequence::page_process_ended() {
    // A page that is gone has nothing left to run on its way out: waiting for it only keeps a
    // hidden window (and the program) for the deadline.
    if (stage_ == Stage::leaving)
        finish();
}

void CloseSequence::finish() {
    if (stage_ == Stage::finished)
        return;
    stage_ = Stage::finished;
    grace_.cancel();
    deadline_.cancel();
    orders_.destroy();
}

} // namespace oriel
