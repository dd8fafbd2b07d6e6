#include "commands/opener/opener.h"
#include "fake_access.h"
#include "oriel/core/app_descriptor.h"
#include "oriel/core/state_store.h"
#include "oriel/core/task_runtime.h"
#include "support/opener/recording_desktop.h"

#include <deque>
#include <gtest/gtest.h>
#include <thread>

namespace pelmarin::opener {
namespace {

using testing_support::application_opener_scope;
using testing_support::FakeAccess;
using testing_support::local_entry;
using Json = nlohmann::json;

// Holds tasks until the test runs them, so that the test sees that handle() never waits.
class QueuedTasks final : public oriel::TaskRuntime {
  public:
    void spawn(std::function<void()> task) override { tasks.push_back(std::move(task)); }
    void run_all() {
        while (!tasks.empty()) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    }
    std::deque<std::function<void()>> tasks;
};

class FakeApp final : public oriel::AppHandle {
  public:
    FakeApp() {
        auto access = std::make_shared<FakeAccess>();
        access->opener_scope = application_opener_scope();
        descriptor_.access = access;
        descriptor_.identity.identifier = "com.example.app";
    }
    std::optional<oriel::WebviewWindow> webview_window(std::string_view) override { return {}; }
    oriel::StateStore& state() override { return state_; }
    oriel::TaskRuntime& tasks() override { return *runtime; }
    const oriel::AppDescriptor& descriptor() const override { return descriptor_; }

    QueuedTasks queued;
    oriel::TaskRuntime* runtime = &queued;

  private:
    oriel::StateStore state_;
    oriel::AppDescriptor descriptor_;
};

struct Answer {
    bool answered = false;
    oriel::InvokeResponse response;
};

oriel::Resolver recording_resolver(std::shared_ptr<Answer> answer) {
    return oriel::Resolver([answer](oriel::InvokeResponse response) {
        answer->answered = true;
        answer->response = std::move(response);
    });
}

oriel::CommandCall call(std::string command, Json body) {
    oriel::CommandCall call;
    call.request.command = std::move(command);
    call.request.body = std::move(body);
    call.request.window_label = "main";
    call.request.webview_label = "main";
    call.access = {local_entry()};
    return call;
}

class OpenerModule : public testing::Test {
  protected:
    OpenerModule() : desktop(std::make_shared<RecordingDesktop>()), module(desktop) {
        module.setup(app);
    }

    std::shared_ptr<Answer> handle(const oriel::CommandCall& request,
                                   bool expect_recognised = true) {
        auto answer = std::make_shared<Answer>();
        // The test keeps a copy of each resolver, so that an answer seen here is one the
        // module gave, not the one a dropped resolver gives.
        held.push_back(recording_resolver(answer));
        EXPECT_EQ(module.handle(app, request, held.back()), expect_recognised)
            << request.request.command;
        return answer;
    }

    std::vector<oriel::Resolver> held;

    FakeApp app;
    std::shared_ptr<RecordingDesktop> desktop;
    Opener module;
};

TEST_F(OpenerModule, registers_its_name_and_the_link_interception_script) {
    EXPECT_EQ(module.name(), "opener");
    EXPECT_EQ(module.page_script(), link_interception_script);
    EXPECT_NE(link_interception_script.find("plugin:opener|open_url"), std::string_view::npos);
    EXPECT_NE(opener_page_api_script.find("revealItemInDir"), std::string_view::npos);
}

TEST_F(OpenerModule, setup_puts_its_state_into_the_store) {
    const OpenerState* state = app.state().try_get<OpenerState>();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->desktop, desktop);
    EXPECT_NE(state->scopes, nullptr);
}

TEST_F(OpenerModule, recognises_exactly_its_three_commands) {
    for (const char* name : {"", "open", "Open_url", "open_url ", " open_url", "open_url|x",
                             "open_urls", "reveal_item_in_dirs", "OPEN_PATH", "greet"}) {
        auto answer = handle(call(name, Json::object()), false);
        EXPECT_FALSE(answer->answered) << name;
    }
    EXPECT_TRUE(app.queued.tasks.empty());
}

TEST_F(OpenerModule, each_command_is_a_task_and_handle_does_not_wait_for_it) {
    auto url = handle(call("open_url", Json{{"url", "https://example.com/"}}));
    auto path = handle(call("open_path", Json{{"path", "/x"}}));
    auto reveal = handle(call("reveal_item_in_dir", Json{{"paths", Json::array()}}));
    EXPECT_EQ(app.queued.tasks.size(), 3u);
    EXPECT_FALSE(url->answered);
    EXPECT_FALSE(path->answered);
    EXPECT_FALSE(reveal->answered);
    app.queued.run_all();

    ASSERT_TRUE(url->answered);
    EXPECT_EQ(url->response.status, oriel::InvokeResponse::Status::ok);
    EXPECT_EQ(std::get<Json>(url->response.payload), Json(nullptr));

    ASSERT_TRUE(path->answered);
    EXPECT_EQ(path->response.status, oriel::InvokeResponse::Status::error);
    EXPECT_EQ(std::get<Json>(path->response.payload), Json("Not allowed to open path /x"));

    ASSERT_TRUE(reveal->answered);
    EXPECT_EQ(reveal->response.status, oriel::InvokeResponse::Status::ok);
    EXPECT_EQ(std::get<Json>(reveal->response.payload), Json(nullptr));

    const auto calls = desktop->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].target, "https://example.com/");
}

TEST_F(OpenerModule, argument_errors_name_the_command_part) {
    auto answer = handle(call("open_url", Json{{"url", 42}}));
    app.queued.run_all();
    ASSERT_TRUE(answer->answered);
    EXPECT_EQ(std::get<Json>(answer->response.payload),
              Json("invalid args `url` for command `open_url`: invalid type: integer `42`, "
                   "expected a string"));
}

TEST_F(OpenerModule, the_task_owns_its_call) {
    {
        oriel::CommandCall request = call("open_url", Json{{"url", "tel:+15550100"}});
        handle(request);
    }
    app.queued.run_all();
    const auto calls = desktop->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].target, "tel:+15550100");
}

TEST(OpenerWithoutSetup, answers_a_failure_instead_of_opening) {
    FakeApp app;
    auto desktop = std::make_shared<RecordingDesktop>();
    Opener module(desktop);
    auto answer = std::make_shared<Answer>();
    ASSERT_TRUE(module.handle(app, call("open_url", Json{{"url", "https://example.com/"}}),
                              recording_resolver(answer)));
    app.queued.run_all();
    ASSERT_TRUE(answer->answered);
    EXPECT_EQ(answer->response.status, oriel::InvokeResponse::Status::error);
    EXPECT_EQ(std::get<Json>(answer->response.payload), Json("The opener is not set up"));
    EXPECT_TRUE(desktop->calls().empty());
}

// Runs each task on a thread of its own, as the shell's worker pool may.
class ThreadTasks final : public oriel::TaskRuntime {
  public:
    ~ThreadTasks() override { join(); }
    void spawn(std::function<void()> task) override { threads_.emplace_back(std::move(task)); }
    void join() {
        for (auto& thread : threads_)
            thread.join();
        threads_.clear();
    }

  private:
    std::vector<std::thread> threads_;
};

TEST_F(OpenerModule, calls_may_run_at_the_same_time) {
    ThreadTasks threads;
    app.runtime = &threads;
    std::vector<std::shared_ptr<Answer>> answers;
    for (int i = 0; i < 16; ++i) {
        answers.push_back(
            handle(call("open_url", Json{{"url", "https://example.com/" + std::to_string(i)}})));
    }
    threads.join();
    for (const auto& answer : answers) {
        ASSERT_TRUE(answer->answered);
        EXPECT_EQ(answer->response.status, oriel::InvokeResponse::Status::ok);
    }
    EXPECT_EQ(desktop->calls().size(), 16u);
}

} // namespace
} // namespace pelmarin::opener
