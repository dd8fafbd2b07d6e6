#include "oriel/core/window_lifecycle.h"
#include "support/case_name.h"
#include "support/fake_window_clock.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace oriel {
namespace {

using std::chrono::milliseconds;
using testing_support::FakeWindowClock;

constexpr const char* first_page = "oriel://localhost/index.html";
constexpr const char* own_origin = "oriel://localhost";
constexpr const char* app = "http://127.0.0.1:3000/";
constexpr const char* way_on = "window.location.href = 'http://127.0.0.1:3000/';";

// Every order the window's behaviour gives, as a line of text, in order.
class RecordingEngine final : public WindowEngine {
  public:
    void load(const std::string& address) override { orders.push_back("load " + address); }
    void show_error_page(const std::string& html, const std::string& document_address) override {
        orders.push_back("error page " + document_address);
        error_page = html;
    }
    void run_script(const std::string& script) override { orders.push_back("run " + script); }
    void watch_first_frame() override { orders.push_back("watch first frame"); }
    void try_address(const std::string& address) override { orders.push_back("try " + address); }
    void loading_background(bool on) override { grey = on; }
    bool report(const WindowEvent& event) override {
        switch (event.kind) {
        case WindowEvent::Kind::document_replaced:
            break; // every commit reports it; the rows would only repeat it
        case WindowEvent::Kind::resized:
            orders.push_back("report resized " + std::to_string(event.size.width) + "x" +
                             std::to_string(event.size.height));
            break;
        case WindowEvent::Kind::moved:
            orders.push_back("report moved " + std::to_string(event.position.x) + "," +
                             std::to_string(event.position.y));
            break;
        case WindowEvent::Kind::dropped:
            orders.push_back("report dropped");
            break;
        default:
            orders.push_back("report other");
        }
        return false;
    }
    bool shows_first_page_document(const std::string& address) override {
        return address.starts_with("oriel://localhost/") && address != first_page &&
               !address.ends_with(".css");
    }

    std::vector<std::string> orders;
    std::string error_page;
    // Whether the window is painted in the loading page's grey; the rows look at it where it
    // matters.
    std::optional<bool> grey;
};

struct Window {
    FakeWindowClock clock;
    RecordingEngine engine;
    WindowTiming timing;
    WindowLifecycle life{engine, clock, first_page, own_origin, timing};
    std::string shown;
};

using Step = std::function<void(Window&)>;

// The steps an engine takes for a navigation to `address` that it starts.
Step navigate(std::string address, NavigationRequest::Kind kind = NavigationRequest::Kind::script) {
    return [=](Window& w) {
        NavigationRequest request;
        request.kind = kind;
        request.target = address;
        ASSERT_EQ(w.life.navigation_requested(request, w.shown), WindowLifecycle::Decision::allow)
            << address;
        w.life.load_started(w.shown);
    };
}
// The engine's own load of `address`, ordered by the window (no decision to make).
Step loads(std::string address) {
    return [=](Window& w) {
        NavigationRequest request;
        request.target = address;
        w.life.navigation_requested(request, w.shown);
        w.life.load_started(w.shown);
    };
}
Step commit(std::string address) {
    return [=](Window& w) {
        w.shown = address;
        w.life.load_committed(address);
        w.life.load_finished();
    };
}
Step fail(std::string address, LoadProblem problem, std::string detail = {},
          bool replaced_document = false) {
    return [=](Window& w) {
        EXPECT_TRUE(w.life.load_failed({address, problem, detail, replaced_document, false}));
        w.life.load_finished();
    };
}
// A document that commits and has not finished loading yet.
Step commit_only(std::string address) {
    return [=](Window& w) {
        w.shown = address;
        w.life.load_committed(address);
    };
}
// The document on screen broke off after it had begun.
Step breaks_off(std::string address, LoadProblem problem, bool dealt_with) {
    return [=](Window& w) {
        EXPECT_EQ(w.life.load_failed({address, problem, "Connection terminated", false, true}),
                  dealt_with);
        w.life.load_finished();
    };
}
Step finishes_empty() {
    return [](Window& w) { w.life.load_finished(true); };
}
Step respond(LoadResponse response) {
    return [=](Window& w) { w.life.response_received(response); };
}
Step advance(milliseconds delay) {
    return [=](Window& w) { w.clock.advance(delay); };
}
Step frame() {
    return [](Window& w) { w.life.first_frame_presented(); };
}
Step crash() {
    return [](Window& w) {
        w.life.page_process_ended();
        w.clock.advance(milliseconds{0});
    };
}
// The orders given since the last check.
Step expect(std::vector<std::string> orders) {
    return [=](Window& w) {
        EXPECT_EQ(w.engine.orders, orders);
        w.engine.orders.clear();
    };
}
Step error_page_says(std::string words) {
    return [=](Window& w) {
        EXPECT_NE(w.engine.error_page.find(words), std::string::npos) << words << "\nin\n"
                                                                      << w.engine.error_page;
    };
}
Step no_timer_running() {
    return [](Window& w) { EXPECT_EQ(w.clock.pending(), 0u); };
}

// The window opens on the first page, which shows its first frame and runs the script that
// sends it on to the app.
std::vector<Step> opened() {
    return {[](Window& w) { w.life.start(); },
            expect({std::string("load ") + first_page}),
            loads(first_page),
            commit(first_page),
            expect({"watch first frame"}),
            [](Window& w) { w.life.run_script(way_on); },
            expect({}),
            frame(),
            expect({std::string("run ") + way_on}),
            navigate(app)};
}

std::vector<Step> then(std::vector<Step> steps, const std::vector<Step>& more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

class WindowLifecycleScenario : public testing::TestWithParam<Scenario> {};

TEST_P(WindowLifecycleScenario, gives_its_orders) {
    Window window;
    for (const Step& step : GetParam().steps) {
        step(window);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

const std::string try_app = std::string("try ") + app;
const std::string error_page_of_app = std::string("error page ") + app;
const std::string load_first_page = std::string("load ") + first_page;

const Scenario scenarios[] = {
    {"app_answers_at_once", then(opened(), {commit(app), expect({}), no_timer_running()})},
    {"late_server_is_retried_quickly_then_shows",
     then(opened(), {fail(app, LoadProblem::refused), expect({}), advance(milliseconds{249}),
                     expect({}), advance(milliseconds{1}), expect({try_app}), loads(app),
                     fail(app, LoadProblem::refused), advance(milliseconds{500}), expect({try_app}),
                     loads(app), commit(app), expect({}), no_timer_running()})},
    {"unreachable_for_its_patience_gets_the_error_page_then_quiet_retries",
     then(opened(), {[](Window& w) {
                         // Fails at every try until the patience is spent.
                         for (int i = 0; i < 40; ++i) {
                             w.life.load_failed(
                                 {app, LoadProblem::refused, "Connection refused", false, false});
                             w.life.load_finished();
                             if (!w.engine.orders.empty())
                                 return;
                             w.clock.advance(milliseconds{2000});
                             ASSERT_EQ(w.engine.orders, std::vector<std::string>{try_app});
                             w.engine.orders.clear();
                             w.life.load_started(w.shown);
                         }
                     },
                     expect({error_page_of_app}), error_page_says("nothing listens"),
                     error_page_says("Connection refused"), commit(app), expect({}),
                     advance(milliseconds{3000}), expect({try_app}), loads(app),
                     fail(app, LoadProblem::refused), advance(milliseconds{2999}), expect({}),
                     advance(milliseconds{1}), expect({try_app}), loads(app), commit(app),
                     expect({}), no_timer_running()})},
    {"a_retry_that_succeeded_starts_the_quick_retries_over",
     then(opened(), {fail(app, LoadProblem::refused), advance(milliseconds{250}), expect({try_app}),
                     loads(app), commit(app), advance(milliseconds{36000}),
                     navigate(app, NavigationRequest::Kind::link), fail(app, LoadProblem::refused),
                     advance(milliseconds{250}), expect({try_app})})},
    {"silent_server_gets_the_error_page_and_is_asked_again",
     then(opened(), {advance(milliseconds{29999}), expect({}), advance(milliseconds{1}),
                     expect({error_page_of_app}), error_page_says("took too long"),
                     error_page_says("within 30 seconds"), commit(app), advance(milliseconds{3000}),
                     expect({try_app}), loads(app),
                     // Twice the patience, for a server slower than the first.
                     advance(milliseconds{59999}), expect({}), advance(milliseconds{1}),
                     advance(milliseconds{3000}), expect({try_app}), loads(app), commit(app),
                     expect({}), no_timer_running()})},
    {"no_content_answer_gets_the_error_page_at_once",
     then(opened(), {respond({app, 204, "", true, false, 0}), fail(app, LoadProblem::cancelled),
                     expect({error_page_of_app}), error_page_says("status 204")})},
    {"download_as_the_first_answer_gets_the_error_page_at_once",
     then(opened(),
          {respond({app, 200, "application/zip", true, true, 3}), fail(app, LoadProblem::cancelled),
           expect({error_page_of_app}), error_page_says("a file to download (application/zip)")})},
    {"empty_server_error_is_refused_and_retried",
     then(opened(), {[](Window& w) {
                         EXPECT_EQ(
                             w.life.response_received({app, 502, "text/html", true, false, 0}),
                             WindowLifecycle::ResponseDecision::ignore);
                     },
                     fail(app, LoadProblem::cancelled), expect({}), advance(milliseconds{250}),
                     expect({try_app})})},
    {"server_error_with_a_page_is_shown",
     then(opened(), {[](Window& w) {
                         EXPECT_EQ(
                             w.life.response_received({app, 500, "text/html", true, false, 40}),
                             WindowLifecycle::ResponseDecision::use);
                     },
                     commit(app), expect({}), no_timer_running()})},
    {"tls_error_and_redirect_loop_get_the_error_page_at_once",
     then(opened(), {fail(app, LoadProblem::other, "Unacceptable TLS certificate"),
                     expect({error_page_of_app}), error_page_says("cannot be shown"),
                     error_page_says("TLS certificate"), no_timer_running()})},
    {"unknown_scheme_names_the_address_asked_for",
     then(opened(), {fail("localhost:3000", LoadProblem::unknown_scheme),
                     expect({error_page_of_app}), error_page_says("scheme")})},
    {"invalid_address_that_the_script_cannot_go_to",
     {[](Window& w) { w.life.start(); }, loads(first_page), commit(first_page),
      [](Window& w) { w.life.run_script("window.location.href = 'http://[::1';"); }, frame(),
      expect({load_first_page, "watch first frame", "run window.location.href = 'http://[::1';"}),
      [](Window& w) {
          w.life.script_failed("window.location.href = 'http://[::1';", "Invalid URL");
      },
      expect({"error page about:blank"}), error_page_says("http://[::1"),
      error_page_says("not a valid web address"), error_page_says("Invalid URL"),
      // Its Retry goes to the first page, whose scripts run again.
      error_page_says(first_page), commit("about:blank"), loads(first_page), commit(first_page),
      expect({"watch first frame"}), frame(),
      expect({"run window.location.href = 'http://[::1';"})}},
    {"own_address_naming_no_page_on_the_way_on_gets_the_error_page",
     {[](Window& w) { w.life.start(); }, loads(first_page), commit(first_page), frame(),
      expect({load_first_page, "watch first frame"}), loads("oriel://localhost/made/up"),
      commit("oriel://localhost/made/up"), expect({"error page about:blank"}),
      error_page_says("names no page")}},
    {"own_address_naming_no_page_from_the_app_goes_back_to_the_first_page",
     then(opened(),
          {commit(app), navigate("oriel://localhost/made/up"), commit("oriel://localhost/made/up"),
           expect({load_first_page}), loads(first_page), commit(first_page),
           expect({"watch first frame"}), frame(), expect({std::string("run ") + way_on})})},
    {"crash_on_the_first_page_loads_it_again_and_its_scripts_run_again",
     then(opened(),
          {crash(), expect({load_first_page}), loads(first_page), commit(first_page),
           expect({"watch first frame"}), frame(), expect({std::string("run ") + way_on})})},
    {"crash_on_the_app_page_loads_it_again",
     then(opened(), {commit(app), crash(), expect({std::string("load ") + app}), loads(app),
                     commit(app), expect({})})},
    {"crash_loop_gets_the_error_page",
     then(opened(), {commit(app), crash(), loads(app), commit(app), crash(), loads(app),
                     commit(app), crash(), loads(app), commit(app),
                     expect({"load " + std::string(app), "load " + std::string(app),
                             "load " + std::string(app)}),
                     crash(), expect({error_page_of_app}), error_page_says("stopped working"),
                     error_page_says("Reload")})},
    {"crashes_spread_out_are_each_recovered",
     then(opened(), {commit(app), crash(), advance(milliseconds{30000}), crash(),
                     advance(milliseconds{30000}), crash(), advance(milliseconds{30000}), crash(),
                     expect({"load " + std::string(app), "load " + std::string(app),
                             "load " + std::string(app), "load " + std::string(app)})})},
    {"crash_behind_the_error_page_shows_it_again",
     then(opened(), {fail(app, LoadProblem::other), commit(app), expect({error_page_of_app}),
                     crash(), expect({error_page_of_app})})},
    {"crash_while_leaving_recovers_nothing",
     then(opened(), {commit(app), [](Window& w) { w.life.leaving(); }, crash(), expect({}),
                     no_timer_running()})},
    {"drop_that_stops_the_way_on_starts_it_again",
     then(opened(), {[](Window& w) {
                         w.life.dropped({{"/tmp/a.txt"}, {"file:///tmp/a.txt"}, 0, 0});
                     },
                     expect({"report dropped"}), fail(app, LoadProblem::cancelled),
                     advance(milliseconds{0}), expect({try_app})})},
    {"stop_long_after_a_drop_is_a_stop",
     then(opened(),
          {[](Window& w) {
               w.life.dropped({{"/tmp/a.txt"}, {"file:///tmp/a.txt"}, 0, 0});
           },
           advance(milliseconds{2000}), expect({"report dropped"}),
           [](Window& w) {
               EXPECT_FALSE(w.life.load_failed({app, LoadProblem::cancelled, {}, false, false}));
           },
           expect({})})},
    {"quiet_retry_behind_an_error_page_keeps_it",
     then(opened(),
          {advance(milliseconds{30000}), commit(app), advance(milliseconds{3000}),
           expect({error_page_of_app, try_app}), loads(app), fail(app, LoadProblem::refused),
           expect({}), advance(milliseconds{3000}), expect({try_app})})},
    {"first_page_of_the_app_cut_off_gets_the_error_page_and_quiet_retries",
     then(opened(),
          {commit_only(app), breaks_off(app, LoadProblem::closed_before_headers, true),
           expect({error_page_of_app}), error_page_says("did not come whole"),
           error_page_says("Connection terminated"), commit(app), advance(milliseconds{2999}),
           expect({}), advance(milliseconds{1}), expect({try_app}), loads(app), commit(app),
           expect({}), [](Window& w) { EXPECT_TRUE(w.life.app_shown()); }})},
    {"page_cut_off_after_the_app_was_shown_is_left_to_the_engine",
     then(opened(),
          {commit(app), navigate("http://127.0.0.1:3000/next", NavigationRequest::Kind::link),
           commit_only("http://127.0.0.1:3000/next"),
           breaks_off("http://127.0.0.1:3000/next", LoadProblem::closed_before_headers, false),
           expect({})})},
    {"first_page_of_the_app_that_came_empty_gets_the_error_page",
     then(opened(), {commit_only(app), finishes_empty(), expect({error_page_of_app}),
                     error_page_says("held nothing"), commit(app), advance(milliseconds{3000}),
                     expect({try_app}), [](Window& w) { EXPECT_FALSE(w.life.app_shown()); }})},
    {"empty_page_after_the_app_was_shown_is_a_page",
     then(opened(),
          {commit(app), navigate("http://127.0.0.1:3000/empty", NavigationRequest::Kind::link),
           commit_only("http://127.0.0.1:3000/empty"), finishes_empty(), expect({})})},
    {"unavailable_with_retry_after_is_shown_and_asked_again_then",
     then(opened(), {respond({app, 503, "text/html", true, false, 50, "7"}), commit(app),
                     expect({}), advance(milliseconds{6999}), expect({}), advance(milliseconds{1}),
                     expect({try_app}), loads(app), commit(app), expect({}), no_timer_running(),
                     [](Window& w) { EXPECT_TRUE(w.life.app_shown()); }})},
    {"unavailable_before_the_app_is_asked_again_on_the_quiet_schedule",
     then(opened(),
          {respond({app, 502, "text/html", true, false, std::nullopt, ""}), commit(app),
           advance(milliseconds{2999}), expect({}), advance(milliseconds{1}), expect({try_app})})},
    {"unavailable_after_the_app_is_left_unless_the_server_says_when",
     then(opened(),
          {commit(app), navigate("http://127.0.0.1:3000/x", NavigationRequest::Kind::link),
           respond({"http://127.0.0.1:3000/x", 503, "text/html", true, false, 50, ""}),
           commit("http://127.0.0.1:3000/x"), no_timer_running()})},
    {"retry_after_beyond_its_cap_is_taken_at_the_cap",
     then(opened(), {respond({app, 503, "text/html", true, false, 50, "86400"}), commit(app),
                     advance(milliseconds{299999}), expect({}), advance(milliseconds{1}),
                     expect({try_app})})},
    {"app_page_sent_to_the_first_page_leads_on_to_the_app",
     then(opened(), {commit(app), navigate(first_page), commit(first_page),
                     expect({"watch first frame"}), frame(), expect({std::string("run ") + way_on}),
                     navigate(app), commit(app), expect({}), no_timer_running()})},
    // An engine whose failed loads put a blank document on screen.
    {"blank_after_a_failed_try_brings_the_first_page_back_without_its_scripts",
     then(opened(),
          {fail(app, LoadProblem::refused, "", true), expect({load_first_page}), loads(first_page),
           commit(first_page), expect({}), advance(milliseconds{250}), expect({try_app}),
           fail(app, LoadProblem::refused), expect({}), advance(milliseconds{500}),
           expect({try_app}), navigate(app), commit(app), expect({}), no_timer_running()})},
    {"blank_after_a_failed_try_behind_the_error_page_shows_it_again",
     then(opened(), {advance(milliseconds{30000}), commit(app), advance(milliseconds{3000}),
                     expect({error_page_of_app, try_app}), navigate(app),
                     fail(app, LoadProblem::refused, "", true), expect({error_page_of_app})})},
    {"blank_after_a_failed_load_of_the_app_gets_the_error_page",
     then(opened(),
          {commit(app), navigate("https://127.0.0.1:3000/next", NavigationRequest::Kind::link),
           fail("https://127.0.0.1:3000/next", LoadProblem::other, "TLS", true),
           expect({"error page https://127.0.0.1:3000/next"}),
           commit("https://127.0.0.1:3000/next"), navigate(app),
           fail(app, LoadProblem::refused, "", true), expect({error_page_of_app})})},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, WindowLifecycleScenario, testing::ValuesIn(scenarios),
                         [](const auto& info) { return std::string(info.param.name); });

struct NavigationRow {
    const char* name;
    NavigationRequest::Kind kind;
    std::string target;
    MouseButton button;
    // The page on screen: the first page, or the app's.
    bool on_the_app;
    bool dropped_before;
    WindowLifecycle::Decision decision;
};

class WindowLifecycleNavigation : public testing::TestWithParam<NavigationRow> {};

TEST_P(WindowLifecycleNavigation, is_let_through_or_cancelled) {
    const NavigationRow& row = GetParam();
    Window w;
    for (const Step& step : opened())
        step(w);
    if (row.on_the_app)
        commit(app)(w);
    if (row.dropped_before)
        w.life.dropped({{}, {row.target}, 0, 0});
    NavigationRequest request{row.kind, row.target, row.button, false};
    EXPECT_EQ(w.life.navigation_requested(request, w.shown), row.decision);
}

using Kind = NavigationRequest::Kind;
constexpr auto allow = WindowLifecycle::Decision::allow;
constexpr auto cancel = WindowLifecycle::Decision::cancel;

const NavigationRow navigation_rows[] = {
    {"back_from_the_first_app_page", Kind::back_forward, first_page, MouseButton::none, true, false,
     cancel},
    {"back_to_another_app_page", Kind::back_forward, "http://127.0.0.1:3000/a", MouseButton::none,
     true, false, allow},
    {"first_page_reloading_itself", Kind::back_forward, first_page, MouseButton::none, false, false,
     allow},
    {"middle_click_to_another_site", Kind::link, "https://example.org/", MouseButton::middle, true,
     false, cancel},
    {"middle_click_within_the_site", Kind::link, "http://127.0.0.1:3000/b", MouseButton::middle,
     true, false, allow},
    {"middle_click_same_site_other_case", Kind::link, "HTTP://127.0.0.1:3000/b",
     MouseButton::middle, true, false, allow},
    {"primary_click_to_another_site", Kind::link, "https://example.org/", MouseButton::primary,
     true, false, allow},
    {"engine_load_of_a_dropped_file", Kind::other, "file:///tmp/a.txt", MouseButton::none, true,
     true, cancel},
    {"engine_load_of_a_dropped_link", Kind::link, "https://example.org/", MouseButton::none, false,
     true, cancel},
};

INSTANTIATE_TEST_SUITE_P(Rows, WindowLifecycleNavigation, testing::ValuesIn(navigation_rows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowLifecycle, only_web_and_file_addresses_may_be_dropped) {
    constexpr auto take = WindowLifecycle::DropDecision::take;
    constexpr auto refuse = WindowLifecycle::DropDecision::refuse;
    const struct {
        std::vector<std::string> addresses;
        WindowLifecycle::DropDecision decision;
    } rows[] = {
        {{}, take},
        {{"http://127.0.0.1:3000/a"}, take},
        {{"https://example.org/"}, take},
        {{"file:///tmp/a.txt", "FILE:///tmp/b.txt"}, take},
        {{"HTTPS://example.org/"}, take},
        {{"javascript:window.__ORIEL__.opener.openUrl('x')"}, refuse},
        {{"JavaScript:alert(1)"}, refuse},
        {{"file:///tmp/a.txt", "javascript:alert(1)"}, refuse},
        {{"data:text/html,<script>alert(1)</script>"}, refuse},
        {{"oriel://localhost/index.html"}, refuse},
        {{"about:blank"}, refuse},
        {{"blob:http://127.0.0.1:3000/x"}, refuse},
        {{"vbscript:x"}, refuse},
        {{"no scheme at all"}, refuse},
        {{" http://with-a-blank/"}, refuse},
    };
    // On the first page and on the app's page alike.
    for (const bool on_the_app : {false, true}) {
        Window w;
        for (const Step& step : opened())
            step(w);
        if (on_the_app)
            commit(app)(w);
        for (const auto& row : rows) {
            const std::string addresses = row.addresses.empty() ? "" : row.addresses.back();
            EXPECT_EQ(w.life.drop_offered(row.addresses), row.decision)
                << addresses << (on_the_app ? " on the app" : " on the first page");
        }
    }
}

TEST(WindowLifecycle, new_window_of_the_own_site_loads_here_and_of_another_opens_nothing) {
    const struct {
        std::string target;
        std::vector<std::string> orders;
    } rows[] = {
        {"http://127.0.0.1:3000/other", {"load http://127.0.0.1:3000/other"}},
        {"https://example.org/", {}},
        {"http://127.0.0.1:3001/", {}},
        {"about:blank", {}},
    };
    for (const auto& row : rows) {
        Window w;
        for (const Step& step : opened())
            step(w);
        commit(app)(w);
        w.engine.orders.clear();
        w.life.new_window_requested(row.target, w.shown);
        EXPECT_EQ(w.engine.orders, row.orders) << row.target;
    }
}

TEST(WindowLifecycle, the_window_is_grey_until_a_page_of_the_app_commits) {
    Window w;
    for (const Step& step : opened()) {
        step(w);
        // From the start, before anything is loaded, and on the first page.
        EXPECT_EQ(w.engine.grey, true);
    }
    commit(app)(w);
    EXPECT_EQ(w.engine.grey, false);
    // The error page is the shell's own again.
    navigate("http://127.0.0.1:3000/next", NavigationRequest::Kind::link)(w);
    w.life.load_failed({"http://127.0.0.1:3000/next", LoadProblem::other, "TLS", true, false});
    commit("http://127.0.0.1:3000/next")(w);
    EXPECT_TRUE(w.life.showing_error_page());
    EXPECT_EQ(w.engine.grey, true);
}

TEST(WindowLifecycle, scripts_wait_for_the_first_frame_then_run_in_order) {
    Window w;
    w.life.start();
    w.life.run_script("one");
    loads(first_page)(w);
    commit(first_page)(w);
    w.life.run_script("two");
    w.engine.orders.clear();
    w.life.first_frame_presented();
    // A frame watch that reports twice runs nothing twice.
    w.life.first_frame_presented();
    w.life.run_script("three");
    EXPECT_EQ(w.engine.orders, (std::vector<std::string>{"run one", "run two", "run three"}));
}

TEST(GeometryReports, reports_only_changes_of_size_and_place) {
    GeometryReports reports;
    std::vector<std::string> reported;
    const auto change = [&](PhysicalSize size, PhysicalPosition position, bool minimised) {
        for (const WindowEvent& event : reports.changed(size, position, minimised))
            reported.push_back(event.kind == WindowEvent::Kind::resized
                                   ? "resized " + std::to_string(event.size.width) + "x" +
                                         std::to_string(event.size.height)
                                   : "moved " + std::to_string(event.position.x) + "," +
                                         std::to_string(event.position.y));
    };
    change({800, 600}, {10, 20}, false);
    change({800, 600}, {10, 20}, false);
    change({800, 600}, {11, 20}, false);
    change({0, 0}, {-32000, -32000}, true);
    change({640, 600}, {11, 20}, false);
    EXPECT_EQ(reported, (std::vector<std::string>{"resized 800x600", "moved 10,20", "moved 11,20",
                                                  "resized 640x600"}));
}

TEST(WindowLifecycle, timings_are_settings) {
    WindowTiming quick;
    quick.retry.patience = milliseconds{1000};
    quick.retry.answer_patience = milliseconds{500};
    FakeWindowClock clock;
    RecordingEngine engine;
    WindowLifecycle life{engine, clock, first_page, own_origin, quick};
    life.start();
    NavigationRequest to_first{NavigationRequest::Kind::other, first_page, MouseButton::none,
                               false};
    life.navigation_requested(to_first, "");
    life.load_started("");
    life.load_committed(first_page);
    life.load_finished();
    life.first_frame_presented();
    NavigationRequest to_app{NavigationRequest::Kind::script, app, MouseButton::none, false};
    life.navigation_requested(to_app, first_page);
    life.load_started(first_page);
    engine.orders.clear();
    clock.advance(milliseconds{500});
    EXPECT_EQ(engine.orders, std::vector<std::string>{error_page_of_app});
    EXPECT_NE(engine.error_page.find("within 0 seconds"), std::string::npos);
}

} // namespace
} // namespace oriel
