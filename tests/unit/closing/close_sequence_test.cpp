#include "oriel/core/close_sequence.h"
#include "support/case_name.h"
#include "support/fake_window_clock.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace oriel {
namespace {

using testing_support::FakeWindowClock;

// The backend of the tests: it writes down every order, with the clock's time when that is not
// 0, and lets the window go with its sequence when told to destroy it, as a real window does.
class RecordingWindow final : public CloseOrders {
  public:
    RecordingWindow(FakeWindowClock& clock, bool shell_holds, std::vector<std::string> downloads)
        : clock_(clock), shell_holds_(shell_holds), downloads_(std::move(downloads)) {}

    std::unique_ptr<CloseSequence> sequence;
    std::vector<std::string> orders;

    void note(std::string order) {
        if (clock_.now().count())
            order += "@" + std::to_string(clock_.now().count());
        orders.push_back(std::move(order));
    }

    bool ask_shell() override {
        note("ask shell");
        return shell_holds_;
    }
    void ask_page() override { note("ask page"); }
    std::vector<std::string> running_downloads() override { return downloads_; }
    void ask_about_downloads(const std::vector<std::string>& names) override {
        std::string list;
        for (const std::string& name : names)
            list += (list.empty() ? "" : ",") + name;
        note("ask about " + list);
    }
    void bring_question_forward() override { note("bring question forward"); }
    void dismiss_question() override { note("dismiss question"); }
    void cancel_downloads() override {
        note("cancel downloads");
        downloads_.clear();
    }
    void leave_page() override { note("leave page"); }
    // As an engine may, it reports the process's end from inside the call.
    void end_page_process() override {
        note("end page process");
        sequence->page_process_ended();
    }
    void destroy() override {
        note("destroy");
        sequence.reset();
    }

  private:
    FakeWindowClock& clock_;
    bool shell_holds_;
    std::vector<std::string> downloads_;
};

struct CloseCase {
    const char* name;
    // What the shell's listeners do with a request, and the window's running downloads.
    bool shell_holds;
    std::vector<std::string> downloads;
    PageQuestion page_question;
    // The engine's and the user's inputs, in order: "request", "force", "proceed" (the shell
    // goes on), "kept" (the shell's listeners keep the window), "agree" (the page lets the close
    // through), "cancel downloads" / "keep window" (the answer to the question), "left" (the blank
    // page loaded), "ended" (the page's process ended), "beforeunload" (the page asks; its answer
    // is written down as "confirm" or "ask the user"), "+N" (N milliseconds pass).
    std::vector<std::string> inputs;
    std::vector<std::string> orders;
};

void PrintTo(const CloseCase& row, std::ostream* out) {
    *out << row.name;
}

class CloseSequenceTest : public testing::TestWithParam<CloseCase> {};

TEST_P(CloseSequenceTest, gives_the_orders_of_the_close) {
    const CloseCase& row = GetParam();
    FakeWindowClock clock;
    RecordingWindow window(clock, row.shell_holds, row.downloads);
    window.sequence =
        std::make_unique<CloseSequence>(window, clock, CloseTiming{}, row.page_question);
    for (const std::string& input : row.inputs) {
        if (input.front() == '+') {
            clock.advance(std::stol(input.substr(1)));
            continue;
        }
        // The window is gone, and its engine with it.
        if (!window.sequence)
            break;
        CloseSequence& sequence = *window.sequence;
        if (input == "request")
            sequence.request(CloseKind::asked);
        else if (input == "force")
            sequence.request(CloseKind::forced);
        else if (input == "proceed")
            sequence.shell_proceeds();
        else if (input == "kept")
            sequence.shell_kept();
        else if (input == "agree")
            sequence.page_agreed();
        else if (input == "cancel downloads")
            sequence.downloads_answered(DownloadsAnswer::cancel_downloads);
        else if (input == "keep window")
            sequence.downloads_answered(DownloadsAnswer::keep_window);
        else if (input == "left")
            sequence.page_left();
        else if (input == "ended")
            sequence.page_process_ended();
        else if (input == "beforeunload")
            window.note(sequence.before_unload_asked() ? "confirm" : "ask the user");
        else
            FAIL() << "unknown input " << input;
    }
    EXPECT_EQ(window.orders, row.orders);
    if (window.sequence && window.sequence->stage() != CloseSequence::Stage::leaving) {
        EXPECT_EQ(clock.pending(), 0u) << "a timer outlives a window that stays";
    }
}

constexpr PageQuestion before = PageQuestion::before_leaving;
constexpr PageQuestion by_leaving = PageQuestion::by_leaving;

INSTANTIATE_TEST_SUITE_P(
    Closing, CloseSequenceTest,
    testing::Values(
        CloseCase{"without listeners the window goes after the grace",
                  false,
                  {},
                  before,
                  {"request", "agree", "+100", "left", "+249", "+1"},
                  {"ask shell", "ask page", "leave page", "destroy@350"}},
        CloseCase{"a listener that holds and then proceeds",
                  true,
                  {},
                  before,
                  {"request", "+1000", "proceed", "agree", "left", "+250"},
                  {"ask shell", "ask page@1000", "leave page@1000", "destroy@1250"}},
        CloseCase{"a listener that keeps the window keeps it until asked again",
                  true,
                  {},
                  before,
                  {"request", "kept", "+10000", "request", "kept"},
                  {"ask shell", "ask shell@10000"}},
        CloseCase{
            "a listener that never answers is passed over at the deadline",
            true,
            {},
            before,
            {"request", "+4999", "request", "+1", "agree", "left", "+250"},
            {"ask shell", "ask shell@4999", "ask page@5000", "leave page@5000", "destroy@5250"}},
        CloseCase{"a page that refuses keeps the window",
                  false,
                  {},
                  before,
                  {"request", "+10000", "request", "agree", "left", "+250"},
                  {"ask shell", "ask page", "ask shell@10000", "ask page@10000", "leave page@10000",
                   "destroy@10250"}},
        CloseCase{"running downloads asked last and cancelled",
                  false,
                  {"a.zip", "b.iso"},
                  before,
                  {"request", "agree", "cancel downloads", "left", "+250"},
                  {"ask shell", "ask page", "ask about a.zip,b.iso", "dismiss question",
                   "cancel downloads", "leave page", "destroy@250"}},
        CloseCase{"running downloads keep the window",
                  false,
                  {"a.zip"},
                  before,
                  {"request", "agree", "keep window", "+10000"},
                  {"ask shell", "ask page", "ask about a.zip", "dismiss question"}},
        CloseCase{
            "a second request brings the question forward",
            false,
            {"a.zip"},
            before,
            {"request", "agree", "request", "proceed", "agree", "cancel downloads", "left", "+250"},
            {"ask shell", "ask page", "ask about a.zip", "bring question forward",
             "bring question forward", "bring question forward", "dismiss question",
             "cancel downloads", "leave page", "destroy@250"}},
        CloseCase{"a forced close asks nothing and cancels downloads",
                  false,
                  {"a.zip"},
                  before,
                  {"force", "beforeunload", "left", "+250"},
                  {"cancel downloads", "leave page", "confirm", "destroy@250"}},
        CloseCase{"a forced close takes the question down",
                  false,
                  {"a.zip"},
                  before,
                  {"request", "agree", "force", "left", "+250"},
                  {"ask shell", "ask page", "ask about a.zip", "dismiss question",
                   "cancel downloads", "leave page", "destroy@250"}},
        CloseCase{"a page that never leaves is ended at the deadline",
                  false,
                  {},
                  before,
                  {"request", "agree", "+4999", "+1", "+10000"},
                  {"ask shell", "ask page", "leave page", "end page process@5000", "destroy@5000"}},
        CloseCase{"the deadline cuts a late page's grace short",
                  false,
                  {},
                  before,
                  {"request", "agree", "+4900", "left", "+250"},
                  {"ask shell", "ask page", "leave page", "end page process@5000", "destroy@5000"}},
        CloseCase{"a page process that dies while leaving ends the close at once",
                  false,
                  {},
                  before,
                  {"request", "agree", "+30", "ended", "+10000"},
                  {"ask shell", "ask page", "leave page", "destroy@30"}},
        CloseCase{"a page process that dies before the close is not the close's",
                  false,
                  {},
                  before,
                  {"request", "ended", "+10000"},
                  {"ask shell", "ask page"}},
        CloseCase{"beforeunload asks the user until the window leaves",
                  false,
                  {},
                  before,
                  {"request", "beforeunload", "agree", "beforeunload"},
                  {"ask shell", "ask page", "ask the user", "leave page", "confirm"}},
        CloseCase{"requests while leaving change nothing",
                  false,
                  {"a.zip"},
                  before,
                  {"force", "request", "proceed", "agree", "force", "left", "+250"},
                  {"cancel downloads", "leave page", "cancel downloads", "destroy@250"}},
        CloseCase{"asked by leaving, downloads come before the page",
                  false,
                  {"a.zip"},
                  by_leaving,
                  {"request", "cancel downloads", "agree", "left", "+250"},
                  {"ask shell", "ask about a.zip", "dismiss question", "cancel downloads",
                   "ask page", "leave page", "destroy@250"}},
        CloseCase{"asked by leaving, kept for downloads the page is not asked",
                  false,
                  {"a.zip"},
                  by_leaving,
                  {"request", "keep window", "+10000"},
                  {"ask shell", "ask about a.zip", "dismiss question"}},
        CloseCase{"asked by leaving without downloads",
                  false,
                  {},
                  by_leaving,
                  {"request", "beforeunload", "agree", "left", "+250"},
                  {"ask shell", "ask page", "ask the user", "leave page", "destroy@250"}}),
    testing_support::case_names([](const CloseCase& row) { return row.name; }));

} // namespace
} // namespace oriel
