#include "oriel/core/bridge.h"
#include "oriel/core/bridge_limits.h"
#include "oriel/headless/headless_backend.h"

#include <deque>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace routing_test {
namespace {

using oriel::BridgeAnswer;
using oriel::Json;
using oriel::headless::BridgeOutcome;
using oriel::headless::HeadlessWindow;

constexpr const char* key = "0123456789abcdef0123456789abcdef";

// One window's bridge on the headless backend, with a route the test chooses and a main
// loop the test turns by hand.
struct BridgeFixture {
    std::function<void(oriel::InvokeRequest, oriel::Resolver)> route =
        [](oriel::InvokeRequest, oriel::Resolver resolver) { resolver.resolve("ok"); };
    std::vector<oriel::InvokeRequest> routed;
    std::deque<std::function<void()>> main_queue;
    std::mutex queue_mutex;
    std::optional<HeadlessWindow> window;

    BridgeFixture() {
        oriel::WindowServices services;
        services.bridge = std::make_shared<oriel::Bridge>(
            oriel::Bridge::Settings{key, "main", "main"},
            [this](oriel::InvokeRequest request, oriel::Resolver resolver) {
                routed.push_back(request);
                route(std::move(request), std::move(resolver));
            },
            [this](std::function<void()> task) {
                std::lock_guard lock(queue_mutex);
                main_queue.push_back(std::move(task));
            });
        oriel::WindowSpec window_spec;
        window_spec.label = "main";
        window.emplace(window_spec, std::move(services));
    }

    void run_main_queue() {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(queue_mutex);
                if (main_queue.empty())
                    return;
                task = std::move(main_queue.front());
                main_queue.pop_front();
            }
            task();
        }
    }
};

std::string message(std::string_view body, std::string_view message_key = key,
                    std::string_view content_type = "application/json") {
    return R"({"cmd":"greet","callback":11,"error":22,"key":")" + std::string(message_key) +
           R"(","headers":{"x-extra":"1"},"contentType":")" + std::string(content_type) +
           R"(","body":)" + std::string(body) + "}";
}

struct DeliveryCase {
    const char* name;
    std::function<void(oriel::InvokeRequest, oriel::Resolver)> route;
    std::string text;
    std::optional<BridgeAnswer> answer; // nothing: the call is dropped
};

class Delivery : public ::testing::TestWithParam<DeliveryCase> {};

TEST_P(Delivery, ends_in_one_answer_or_one_drop) {
    BridgeFixture f;
    f.route = GetParam().route;
    const oriel::DocumentHandle handle = f.window->deliver(GetParam().text, "oriel://localhost");
    f.run_main_queue();
    const std::vector<BridgeOutcome> expected = {{handle, GetParam().answer}};
    EXPECT_EQ(f.window->bridge_outcomes(), expected);
}

void resolve_with(oriel::Resolver resolver, Json value) {
    resolver.resolve(std::move(value));
}

INSTANTIATE_TEST_SUITE_P(
    Bridge, Delivery,
    ::testing::Values(
        DeliveryCase{"success",
                     [](oriel::InvokeRequest, oriel::Resolver r) { resolve_with(r, "hi"); },
                     message("{}"), BridgeAnswer{11, "application/json", R"("hi")"}},
        DeliveryCase{"failure", [](oriel::InvokeRequest, oriel::Resolver r) { r.reject("no"); },
                     message("{}"), BridgeAnswer{22, "application/json", R"("no")"}},
        DeliveryCase{"bytes",
                     [](oriel::InvokeRequest, oriel::Resolver r) {
                         r.resolve_bytes({0, 255, 10});
                     },
                     message("{}"),
                     BridgeAnswer{11, "application/octet-stream", std::string("\0\xff\n", 3)}},
        DeliveryCase{"invalid_text_in_json",
                     [](oriel::InvokeRequest, oriel::Resolver r) { r.resolve("a\xff"); },
                     message("{}"), BridgeAnswer{11, "application/json", "\"a\xEF\xBF\xBD\""}},
        DeliveryCase{"never_answered", [](oriel::InvokeRequest, oriel::Resolver) {}, message("{}"),
                     BridgeAnswer{22, "application/json",
                                  R"("Command greet failed: the call ended without an answer")"}},
        DeliveryCase{"answered_twice",
                     [](oriel::InvokeRequest, oriel::Resolver r) {
                         r.resolve(1);
                         r.reject(2);
                     },
                     message("{}"), BridgeAnswer{11, "application/json", "1"}},
        DeliveryCase{"not_json", [](oriel::InvokeRequest, oriel::Resolver) {}, "{",
                     BridgeAnswer{0, "text/plain", "the message is not valid JSON"}},
        DeliveryCase{
            "unknown_content_type", [](oriel::InvokeRequest, oriel::Resolver) {},
            message("{}", key, "text/html"),
            BridgeAnswer{22, "application/json", R"("unknown content type \"text/html\"")"}},
        DeliveryCase{
            "too_deep", [](oriel::InvokeRequest, oriel::Resolver r) { resolve_with(r, "hi"); },
            message(std::string(300, '[') + std::string(300, ']')),
            BridgeAnswer{22, "application/json", R"("the message nests deeper than 256 levels")"}},
        DeliveryCase{"too_deep_wrong_key", [](oriel::InvokeRequest, oriel::Resolver) {},
                     message(std::string(300, '['), "00000000000000000000000000000000"),
                     BridgeAnswer{0, "text/plain", "the message nests deeper than 256 levels"}},
        DeliveryCase{"unreadable_with_id_zero", [](oriel::InvokeRequest, oriel::Resolver) {},
                     R"({"cmd":"greet","callback":0,"error":22,"key":")" + std::string(key) +
                         R"(","body":)" + std::string(300, '['),
                     BridgeAnswer{0, "text/plain", "the message nests deeper than 256 levels"}},
        DeliveryCase{
            "lone_surrogate",
            [](oriel::InvokeRequest request,
               oriel::Resolver r) { resolve_with(r, std::get<Json>(request.body)["name"]); },
            message(R"({"name":"a\ud800"})"),
            BridgeAnswer{11, "application/json", "\"a\xEF\xBF\xBD\""}},
        DeliveryCase{
            "larger_than_the_bridge_takes",
            [](oriel::InvokeRequest, oriel::Resolver r) { resolve_with(r, "hi"); },
            message("\"" + std::string(oriel::max_bridge_message_bytes, 'a') + "\""),
            BridgeAnswer{22, "application/json", "\"" + oriel::message_too_large_text() + "\""}},
        DeliveryCase{"wrong_key", [](oriel::InvokeRequest, oriel::Resolver) {},
                     message("{}", "00000000000000000000000000000000"), std::nullopt},
        DeliveryCase{"empty_key", [](oriel::InvokeRequest, oriel::Resolver) {}, message("{}", ""),
                     std::nullopt}),
    [](const ::testing::TestParamInfo<DeliveryCase>& info) { return info.param.name; });

// Answers by handle, as a backend's web view would send them on.
struct RecordingPeer final : oriel::BridgePeer {
    std::vector<std::pair<oriel::DocumentHandle, BridgeAnswer>> answers;
    void send_answer(oriel::DocumentHandle handle, const BridgeAnswer& answer) override {
        answers.emplace_back(handle, answer);
    }
    void drop(oriel::DocumentHandle) override {}
};

TEST(Bridge, calls_past_a_documents_bound_in_flight_fail_at_once_until_answers_come) {
    std::vector<oriel::Resolver> waiting;
    oriel::Bridge bridge(
        {key, "main", "main"},
        [&](oriel::InvokeRequest, oriel::Resolver resolver) { waiting.push_back(resolver); },
        [](std::function<void()> task) { task(); });
    RecordingPeer peer;
    bridge.attach(peer);
    oriel::DocumentHandle next = 1;
    const auto deliver = [&](oriel::DocumentKey document) {
        bridge.deliver({message("{}"), "https://example.org", {}, next, document});
        return next++;
    };
    for (std::size_t i = 0; i < oriel::max_calls_in_flight; ++i)
        deliver(7);
    EXPECT_EQ(waiting.size(), oriel::max_calls_in_flight);
    EXPECT_TRUE(peer.answers.empty());

    const std::string failed = "\"" + oriel::too_many_calls_text() + "\"";
    // (what happens, the document that calls, whether the call is made)
    const struct {
        const char* step;
        oriel::DocumentKey document;
        bool made;
    } rows[] = {
        {"the bound reached", 7, false},
        {"another document", 8, true},
        {"still at the bound", 7, false},
    };
    for (const auto& row : rows) {
        const std::size_t before = waiting.size();
        peer.answers.clear();
        const oriel::DocumentHandle handle = deliver(row.document);
        EXPECT_EQ(waiting.size(), before + (row.made ? 1 : 0)) << row.step;
        if (!row.made) {
            EXPECT_EQ(peer.answers, (std::vector<std::pair<oriel::DocumentHandle, BridgeAnswer>>{
                                        {handle, BridgeAnswer{22, "application/json", failed}}}))
                << row.step;
        }
    }
    // An answer makes room for one more call, which is made; nothing was answered twice.
    waiting.front().resolve("done");
    waiting.erase(waiting.begin());
    peer.answers.clear();
    deliver(7);
    EXPECT_EQ(waiting.size(), oriel::max_calls_in_flight + 1);
    EXPECT_TRUE(peer.answers.empty());
    EXPECT_EQ(bridge.in_flight(7), oriel::max_calls_in_flight);
    waiting.clear();
    EXPECT_EQ(bridge.in_flight(7), 0u);
    EXPECT_EQ(bridge.in_flight(8), 0u);
}

TEST(Bridge, large_calls_in_flight_of_a_document_are_bounded_in_bytes_too) {
    std::vector<oriel::Resolver> waiting;
    oriel::Bridge bridge(
        {key, "main", "main"},
        [&](oriel::InvokeRequest, oriel::Resolver resolver) { waiting.push_back(resolver); },
        [](std::function<void()> task) { task(); });
    RecordingPeer peer;
    bridge.attach(peer);
    const std::string large =
        message("\"" + std::string(oriel::max_bridge_message_bytes - 1024, 'a') + "\"");
    const std::size_t fit = oriel::max_bytes_in_flight / large.size();
    oriel::DocumentHandle next = 1;
    for (std::size_t i = 0; i < fit; ++i)
        bridge.deliver({large, "https://example.org", {}, next++, 9});
    EXPECT_EQ(waiting.size(), fit);
    EXPECT_TRUE(peer.answers.empty());
    bridge.deliver({large, "https://example.org", {}, next++, 9});
    EXPECT_EQ(waiting.size(), fit);
    EXPECT_EQ(peer.answers,
              (std::vector<std::pair<oriel::DocumentHandle, BridgeAnswer>>{
                  {next - 1, BridgeAnswer{22, "application/json",
                                          "\"" + oriel::too_much_in_flight_text() + "\""}}}));
    // A small call of the same document still fits; once a large one is answered, another
    // large one does too.
    bridge.deliver({message("{}"), "https://example.org", {}, next++, 9});
    EXPECT_EQ(waiting.size(), fit + 1);
    waiting.front().resolve("done");
    waiting.erase(waiting.begin());
    peer.answers.clear();
    bridge.deliver({large, "https://example.org", {}, next++, 9});
    EXPECT_EQ(waiting.size(), fit + 1);
}

TEST(Bridge, key_mismatch_reaches_no_route_and_says_so_without_the_keys) {
    BridgeFixture f;
    testing::internal::CaptureStderr();
    f.window->deliver(message("{}", "ffffffffffffffffffffffffffffffff"), "oriel://localhost");
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(f.routed.empty());
    EXPECT_EQ(written, "oriel: dropped a command call whose invocation key did not match\n");
}

TEST(Bridge, route_sees_the_call_with_the_window_and_the_frames_it_came_from) {
    BridgeFixture f;
    f.window->deliver(message(R"({"name":"Ada"})"), "oriel://localhost",
                      {"https://example.com", "http://localhost:3000"});
    ASSERT_EQ(f.routed.size(), 1u);
    const oriel::InvokeRequest& request = f.routed[0];
    EXPECT_EQ(request.command, "greet");
    EXPECT_EQ(std::get<Json>(request.body), (Json{{"name", "Ada"}}));
    EXPECT_EQ(request.headers, (oriel::HeaderList{{"x-extra", "1"}}));
    EXPECT_EQ(request.window_label, "main");
    EXPECT_EQ(request.webview_label, "main");
    EXPECT_EQ(request.origin, "oriel://localhost");
    EXPECT_EQ(request.ancestor_origins,
              (std::vector<std::string>{"https://example.com", "http://localhost:3000"}));
}

TEST(Bridge, answers_made_on_a_worker_are_sent_on_the_main_thread) {
    BridgeFixture f;
    std::vector<oriel::Resolver> kept;
    f.route = [&](oriel::InvokeRequest, oriel::Resolver resolver) { kept.push_back(resolver); };
    const oriel::DocumentHandle first = f.window->deliver(message("{}"), "oriel://localhost");
    const oriel::DocumentHandle second = f.window->deliver(message("{}"), "oriel://localhost");
    ASSERT_EQ(kept.size(), 2u);

    const std::thread::id main_thread = std::this_thread::get_id();
    std::vector<std::thread::id> sent_on;
    f.window->on_bridge_outcome = [&](const BridgeOutcome&) {
        sent_on.push_back(std::this_thread::get_id());
    };
    // One answered by a worker, the other dropped there: both reach the page through the
    // main loop only.
    std::thread worker([resolvers = std::exchange(kept, {})]() mutable {
        resolvers[0].resolve("late");
        resolvers.clear();
    });
    worker.join();
    EXPECT_TRUE(f.window->bridge_outcomes().empty());

    f.run_main_queue();
    const std::vector<BridgeOutcome> expected = {
        {first, BridgeAnswer{11, "application/json", R"("late")"}},
        {second, BridgeAnswer{22, "application/json",
                              R"("Command greet failed: the call ended without an answer")"}},
    };
    EXPECT_EQ(f.window->bridge_outcomes(), expected);
    EXPECT_EQ(sent_on, (std::vector<std::thread::id>{main_thread, main_thread}));
}

TEST(Bridge, answers_after_the_window_is_gone_post_nothing) {
    BridgeFixture f;
    std::optional<oriel::Resolver> kept;
    f.route = [&](oriel::InvokeRequest, oriel::Resolver resolver) { kept = resolver; };
    f.window->deliver(message("{}"), "oriel://localhost");
    f.window.reset();
    std::thread worker([resolver = std::move(*kept)]() mutable { resolver.resolve("late"); });
    kept.reset();
    worker.join();
    EXPECT_TRUE(f.main_queue.empty());
}

} // namespace
} // namespace routing_test
