#include "module_harness.h"
#include "oriel/core/window_control.h"
#include "oriel/modules/event/event_module.h"
#include "oriel/modules/event/listeners.h"

#include <gtest/gtest.h>

namespace module_test {
namespace {

using oriel::WindowEvent;
using oriel::modules::events::EventTarget;

TEST(EventNames, letters_digits_and_four_marks_only) {
    for (const char* good : {"a", "ready", "app:loaded", "oriel://resized", "x-y_z/9", "A1"})
        EXPECT_TRUE(oriel::modules::events::check_event_name(good)) << good;
    for (const char* bad : {"", " ", "a b", "a.b", "a?b", "ünï", "a\nb", "a*", "a\\b"}) {
        auto checked = oriel::modules::events::check_event_name(bad);
        ASSERT_FALSE(checked) << bad;
        EXPECT_EQ(checked.error().message,
                  "Event name must be made of letters, digits, `-`, `/`, `:` and `_`, and may not "
                  "be empty");
    }
}

struct TargetCase {
    const char* name;
    Json value;
    std::optional<EventTarget> expected;
};

class EventTargets : public testing::TestWithParam<TargetCase> {};

TEST_P(EventTargets, parse) {
    auto parsed = oriel::modules::events::parse_target(GetParam().value, "main", "view");
    if (!GetParam().expected) {
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().message, "Event target must be {kind: \"Any\"} or {kind: "
                                          "\"Window\" or \"WebView\", label: string}");
        return;
    }
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(*parsed, *GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EventTargets,
    testing::Values(TargetCase{"any", {{"kind", "Any"}}, EventTarget{}},
                    TargetCase{"window",
                               {{"kind", "Window"}, {"label", "w"}},
                               EventTarget{EventTarget::Kind::window, "w"}},
                    TargetCase{"webview",
                               {{"kind", "WebView"}, {"label", "v"}},
                               EventTarget{EventTarget::Kind::webview, "v"}},
                    TargetCase{"window_defaults_to_caller",
                               {{"kind", "Window"}},
                               EventTarget{EventTarget::Kind::window, "main"}},
                    TargetCase{"webview_defaults_to_caller",
                               {{"kind", "WebView"}, {"label", nullptr}},
                               EventTarget{EventTarget::Kind::webview, "view"}},
                    TargetCase{"lower_case_kind", {{"kind", "window"}}, std::nullopt},
                    TargetCase{"no_kind", Json::object(), std::nullopt},
                    TargetCase{"label_number", {{"kind", "Window"}, {"label", 3}}, std::nullopt},
                    TargetCase{"text", "Any", std::nullopt}),
    [](const testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

TEST(ListenerRegistry, emit_to_reaches_any_listeners_and_exact_targets) {
    oriel::modules::events::ListenerRegistry registry;
    const auto any = registry.add("e", {}, "main", "main", 1);
    const auto main = registry.add("e", {EventTarget::Kind::window, "main"}, "main", "main", 2);
    const auto other = registry.add("e", {EventTarget::Kind::window, "other"}, "main", "main", 3);
    const auto view = registry.add("e", {EventTarget::Kind::webview, "main"}, "main", "main", 4);
    registry.add("f", {}, "main", "main", 5);
    const auto ids = [](const std::vector<oriel::modules::events::Listener>& listeners) {
        std::vector<std::uint32_t> out;
        for (const auto& l : listeners)
            out.push_back(l.id);
        return out;
    };
    using Ids = std::vector<std::uint32_t>;
    EXPECT_EQ(ids(registry.for_emit("e")), (Ids{any, main, other, view}));
    EXPECT_EQ(ids(registry.for_emit_to({EventTarget::Kind::window, "main"}, "e")),
              (Ids{any, main}));
    EXPECT_EQ(ids(registry.for_emit_to({EventTarget::Kind::webview, "main"}, "e")),
              (Ids{any, view}));
    EXPECT_EQ(ids(registry.for_emit_to({}, "e")), (Ids{any, main, other, view}));
    EXPECT_TRUE(registry.remove("e", main));
    EXPECT_FALSE(registry.remove("e", main));
    EXPECT_FALSE(registry.remove("f", any));
    registry.drop_webview("main");
    EXPECT_EQ(registry.size(), 0u);
}

// The event module in a window with a second web view, "side", of another document.
class EventModuleTest : public testing::Test {
  protected:
    void run(std::function<void(ModuleHarness&)> body) {
        std::vector<std::unique_ptr<oriel::Module>> modules;
        modules.push_back(oriel::modules::make_event_module());
        ModuleHarness harness(std::move(modules));
        harness.backend().on_window_created = [](oriel::headless::HeadlessWindow& window) {
            window.add_webview("side");
        };
        harness.run(body);
    }

    static oriel::headless::HeadlessWebView& view(ModuleHarness& h, std::string_view label) {
        for (oriel::WebView* v : h.window("main").webviews()) {
            if (v->label() == label)
                return static_cast<oriel::headless::HeadlessWebView&>(*v);
        }
        throw std::runtime_error("no web view");
    }

    static std::uint32_t listen(ModuleHarness& h, const std::string& event, std::uint32_t handler,
                                Json target = {{"kind", "Any"}}, const std::string& from = "main") {
        CallSpec call_spec{"plugin:event|listen",
                           {{"event", event}, {"target", target}, {"handler", handler}}};
        call_spec.window = from;
        Outcome outcome;
        // The harness names the web view after the window; calls from "side" come through
        // the route with its own label.
        oriel::InvokeRequest request;
        request.command = call_spec.command;
        request.body = call_spec.args;
        request.window_label = "main";
        request.webview_label = from;
        request.origin = "oriel://localhost";
        h.app().route(std::move(request), oriel::Resolver([&](oriel::InvokeResponse r) {
                          outcome = resolved(std::get<Json>(r.payload));
                          outcome.ok = r.status == oriel::InvokeResponse::Status::ok;
                      }));
        EXPECT_TRUE(outcome.ok) << outcome;
        return outcome.value.is_number() ? outcome.value.get<std::uint32_t>() : 0;
    }

    static std::string dispatched(std::uint32_t handler, const std::string& event, std::uint32_t id,
                                  const Json& payload) {
        const Json message = {{"event", event}, {"id", id}, {"payload", payload}};
        return "window.__ORIEL_EVENTS__ && window.__ORIEL_EVENTS__.dispatch(" +
               std::to_string(handler) + ", " + message.dump() + ");";
    }
};

TEST_F(EventModuleTest, emit_reaches_listeners_with_the_payload_until_unlisten) {
    run([&](ModuleHarness& h) {
        const auto id = listen(h, "chat:message", 7);
        const auto side = listen(h, "chat:message", 9, {{"kind", "Any"}}, "side");
        const Json payload = {{"text", "hi \u2028 </script>"}, {"n", 1}};
        EXPECT_EQ(h.call({"plugin:event|emit", {{"event", "chat:message"}, {"payload", payload}}}),
                  resolved(nullptr));
        EXPECT_EQ(view(h, "main").evaluated_scripts(),
                  (std::vector<std::string>{dispatched(7, "chat:message", id, payload)}));
        EXPECT_EQ(view(h, "side").evaluated_scripts(),
                  (std::vector<std::string>{dispatched(9, "chat:message", side, payload)}));

        EXPECT_EQ(h.call({"plugin:event|unlisten", {{"event", "chat:message"}, {"eventId", id}}}),
                  resolved(nullptr));
        EXPECT_EQ(h.call({"plugin:event|emit", {{"event", "chat:message"}}}), resolved(nullptr));
        EXPECT_EQ(view(h, "main").evaluated_scripts().size(), 1u);
        EXPECT_EQ(view(h, "side").evaluated_scripts().back(),
                  dispatched(9, "chat:message", side, nullptr));
    });
}

TEST_F(EventModuleTest, emit_to_reaches_the_matching_targets) {
    run([&](ModuleHarness& h) {
        listen(h, "e", 1, {{"kind", "WebView"}, {"label", "side"}});
        listen(h, "e", 2, {{"kind", "Window"}, {"label", "main"}});
        h.call({"plugin:event|emit_to",
                {{"target", {{"kind", "WebView"}, {"label", "side"}}}, {"event", "e"}}});
        ASSERT_EQ(view(h, "main").evaluated_scripts().size(), 1u);
        EXPECT_NE(view(h, "main").evaluated_scripts()[0].find("dispatch(1, "), std::string::npos);
    });
}

TEST_F(EventModuleTest, listeners_go_with_their_document) {
    run([&](ModuleHarness& h) {
        listen(h, "e", 1);
        listen(h, "e", 2, {{"kind", "Any"}}, "side");
        WindowEvent replaced{WindowEvent::Kind::document_replaced};
        replaced.webview_label = "main";
        h.window("main").report(replaced);
        h.call({"plugin:event|emit", {{"event", "e"}}});
        EXPECT_TRUE(view(h, "main").evaluated_scripts().empty());
        EXPECT_EQ(view(h, "side").evaluated_scripts().size(), 1u);
    });
}

struct RefusedCall {
    const char* name;
    Json args;
    std::string text;
};

class RefusedEventCalls : public EventModuleTest,
                          public testing::WithParamInterface<RefusedCall> {};

TEST_P(RefusedEventCalls, answer_with_a_clear_text) {
    run([&](ModuleHarness& h) {
        const std::string command = GetParam().args.value("command", "listen");
        Json args = GetParam().args;
        args.erase("command");
        EXPECT_EQ(h.call({"plugin:event|" + command, args}), rejected(GetParam().text));
    });
}

const std::string bad_name = "Event name must be made of letters, digits, `-`, `/`, `:` and `_`, "
                             "and may not be empty";

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedEventCalls,
    testing::Values(
        RefusedCall{"listen_bad_name",
                    {{"event", "a b"}, {"target", {{"kind", "Any"}}}, {"handler", 1}},
                    bad_name},
        RefusedCall{"listen_empty_name",
                    {{"event", ""}, {"target", {{"kind", "Any"}}}, {"handler", 1}},
                    bad_name},
        RefusedCall{"listen_no_target",
                    {{"event", "e"}, {"handler", 1}},
                    "invalid args `target` for command `listen`: command listen missing required "
                    "key target"},
        RefusedCall{"listen_handler_negative",
                    {{"event", "e"}, {"target", {{"kind", "Any"}}}, {"handler", -1}},
                    "invalid args `handler` for command `listen`: invalid value: integer `-1`, "
                    "expected u32"},
        RefusedCall{"listen_handler_text",
                    {{"event", "e"}, {"target", {{"kind", "Any"}}}, {"handler", "1"}},
                    "invalid args `handler` for command `listen`: invalid type: string \"1\", "
                    "expected u32"},
        RefusedCall{"emit_bad_name", {{"command", "emit"}, {"event", "x!"}}, bad_name},
        RefusedCall{"emit_no_name",
                    {{"command", "emit"}},
                    "invalid args `event` for command `emit`: command emit missing required key "
                    "event"},
        RefusedCall{"emit_to_bad_target",
                    {{"command", "emit_to"}, {"event", "e"}, {"target", {{"kind", "Tab"}}}},
                    "Event target must be {kind: \"Any\"} or {kind: \"Window\" or \"WebView\", "
                    "label: string}"},
        RefusedCall{"unlisten_no_id",
                    {{"command", "unlisten"}, {"event", "e"}},
                    "invalid args `eventId` for command `unlisten`: command unlisten missing "
                    "required key eventId"}),
    [](const testing::TestParamInfo<RefusedCall>& info) { return std::string(info.param.name); });

TEST_F(EventModuleTest, window_events_reach_the_window_listeners) {
    run([&](ModuleHarness& h) {
        const auto resized = listen(h, "oriel://resized", 3, {{"kind", "Window"}});
        const auto theme = listen(h, "oriel://theme-changed", 4);
        WindowEvent event{WindowEvent::Kind::resized};
        event.size = {640, 480};
        EXPECT_FALSE(h.window("main").report(event));
        WindowEvent dark{WindowEvent::Kind::theme_changed};
        dark.theme = oriel::Theme::dark;
        h.window("main").report(dark);
        EXPECT_EQ(view(h, "main").evaluated_scripts(),
                  (std::vector<std::string>{
                      dispatched(3, "oriel://resized", resized, {{"width", 640}, {"height", 480}}),
                      dispatched(4, "oriel://theme-changed", theme, "dark")}));
    });
}

TEST_F(EventModuleTest, a_drop_reaches_the_window_listeners_with_paths_and_place) {
    run([&](ModuleHarness& h) {
        const auto id = listen(h, "oriel://drag-drop", 6, {{"kind", "Window"}});
        WindowEvent event{WindowEvent::Kind::dropped};
        event.drop.paths = {"/home/u/a.txt", "/home/u/b c.png"};
        event.drop.addresses = {"file:///home/u/a.txt", "file:///home/u/b%20c.png"};
        event.drop.x = 300;
        event.drop.y = 354.5;
        h.window("main").report(event);
        EXPECT_EQ(
            view(h, "main").evaluated_scripts(),
            (std::vector<std::string>{dispatched(6, "oriel://drag-drop", id,
                                                 {{"paths", {"/home/u/a.txt", "/home/u/b c.png"}},
                                                  {"position", {{"x", 300.0}, {"y", 354.5}}}})}));
    });
}

TEST_F(EventModuleTest, a_close_request_waits_for_every_listener_to_let_it_through) {
    run([&](ModuleHarness& h) {
        auto& window = h.window("main");
        const WindowEvent close{WindowEvent::Kind::close_requested};
        // Nobody listens: the close goes ahead.
        EXPECT_FALSE(window.report(close));

        const auto first = listen(h, "oriel://close-requested", 1);
        const auto second = listen(h, "oriel://close-requested", 2, {{"kind", "Any"}}, "side");
        const auto answer = [&](std::uint32_t id, bool prevented) {
            return h.call({"plugin:event|emit",
                           {{"event", "oriel://close-answer"},
                            {"payload", {{"id", id}, {"prevented", prevented}}}}});
        };

        // One listener keeps the window open.
        EXPECT_TRUE(window.report(close));
        EXPECT_EQ(answer(first, true), resolved(nullptr));
        EXPECT_EQ(answer(second, false), resolved(nullptr));
        EXPECT_TRUE(window.requests.empty());

        // Both let it through; the window closes on the last answer only.
        EXPECT_TRUE(window.report(close));
        answer(first, false);
        EXPECT_TRUE(window.requests.empty());
        answer(second, false);
        EXPECT_EQ(window.requests, (std::vector<std::string>{"close"}));

        // An answer with no request waiting changes nothing.
        answer(first, false);
        EXPECT_EQ(window.requests.size(), 1u);
    });
}

} // namespace
} // namespace module_test
