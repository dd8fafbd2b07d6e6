#include "child_process.h"
#include "descriptor/app_descriptor.h"
#include "lib/run_shell.h"
#include "lib/setup_hook.h"
#include "oriel/core/fatal.h"
#include "oriel/core/platform.h"
#include "oriel/headless/headless_backend.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace shell_test {
namespace {

using oriel::headless::HeadlessBackend;
using oriel::headless::HeadlessWebView;
using oriel::headless::HeadlessWindow;
using Lines = std::vector<std::string>;

// What a test changes about start-up; everything else is the program's own.
struct Scenario {
    std::function<oriel::AppDescriptor()> build_descriptor = [] {
        return pelmarin::build_app_descriptor();
    };
    std::optional<std::string> spawn_error;
    std::function<void(HeadlessBackend&)> shape_backend = [](HeadlessBackend&) {};
};

// A thread that reports when the main thread has joined it.
class TracedThread final : public oriel::platform::Thread {
  public:
    explicit TracedThread(std::unique_ptr<oriel::platform::Thread> inner)
        : inner_(std::move(inner)) {}
    void join() override {
        inner_->join();
        trace("joined");
    }

  private:
    std::unique_ptr<oriel::platform::Thread> inner_;
};

// The name the operating system knows the calling thread by.
std::string system_thread_name() {
    std::ifstream comm("/proc/thread-self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// The shell's parts with every seam traced, so that the trace shows the order of start-up.
pelmarin::ShellParts traced_parts(Scenario scenario) {
    const std::thread::id main_thread = std::this_thread::get_id();
    pelmarin::ShellParts parts;
    parts.build_descriptor = [main_thread, build = scenario.build_descriptor] {
        trace("descriptor built on thread '" + oriel::current_thread_name() + "', system name '" +
              system_thread_name() + "'" +
              (std::this_thread::get_id() == main_thread ? ", the main thread" : ""));
        return build();
    };
    parts.spawn_thread = [error = scenario.spawn_error](std::string name, std::size_t stack,
                                                        std::function<void()> body)
        -> oriel::Expected<std::unique_ptr<oriel::platform::Thread>> {
        trace("spawn " + name + " with " + std::to_string(stack) + " bytes of stack");
        if (error)
            return oriel::fail(*error);
        auto thread = oriel::platform::spawn_thread(std::move(name), stack, std::move(body));
        if (!thread)
            return thread;
        return std::unique_ptr<oriel::platform::Thread>(
            std::make_unique<TracedThread>(std::move(thread).value()));
    };
    parts.make_backend = [shape = scenario.shape_backend]() -> std::unique_ptr<oriel::Backend> {
        trace("backend made");
        auto backend = std::make_unique<HeadlessBackend>();
        backend->on_event = [](std::string event) { trace("event: " + event); };
        backend->after_ready = [](HeadlessBackend::Log& log) {
            for (HeadlessWindow* window : log.windows) {
                for (oriel::WebView* view : window->webviews()) {
                    for (const std::string& script :
                         static_cast<HeadlessWebView*>(view)->evaluated_scripts())
                        trace(std::string(window->label()) + "/" + std::string(view->label()) +
                              " evaluated " + script);
                }
            }
        };
        shape(*backend);
        return backend;
    };
    return parts;
}

// An empty working directory per test, so that no .env from around the build tree counts.
class ShellStart : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "shell-test-XXXXXX");
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    void write_env_file(const std::string& text) {
        std::ofstream(directory_ / ".env", std::ios::binary) << text;
    }

    // Starts the shell in a child whose working directory is the test's and whose
    // STARTUP_URL is `startup_url` (unset when absent).
    ChildOutcome start(Scenario scenario, std::optional<std::string> startup_url = std::nullopt,
                       StandardError standard_error = StandardError::captured) {
        return run_in_child(
            [&] {
                std::filesystem::current_path(directory_);
                if (startup_url)
                    ::setenv("STARTUP_URL", startup_url->c_str(), 1);
                else
                    ::unsetenv("STARTUP_URL");
                pelmarin::run_shell(traced_parts(std::move(scenario)));
            },
            standard_error);
    }

    std::filesystem::path directory_;
};

const std::string spawned = "spawn oriel-context with 8388608 bytes of stack";
const std::string built = "descriptor built on thread 'oriel-context', system name 'oriel-context'";

TEST_F(ShellStart, runs_every_step_in_order_and_exits_with_zero_when_the_loop_ends) {
    Scenario scenario;
    scenario.shape_backend = [](HeadlessBackend& backend) {
        backend.after_ready = [after = backend.after_ready](HeadlessBackend::Log& log) {
            after(log);
            // The command handler and the Opener are registered on the application.
            HeadlessWindow& window = *log.windows.at(0);
            window.on_bridge_outcome = [](const oriel::headless::BridgeOutcome& outcome) {
                const std::string body = outcome.answer ? outcome.answer->body : "nothing";
                trace((outcome.handle == 1 ? "greet answered " : "opener answered ") + body);
            };
            window.call("greet", oriel::Json{{"name", "Ada"}}, "http://localhost:3000");
            window.call("plugin:opener|open_url", oriel::Json::object(), "oriel://localhost");
        };
    };
    const ChildOutcome outcome = start(scenario);

    EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.standard_error, "");
    Lines opener_answers;
    Lines rest;
    for (const std::string& line : outcome.trace)
        (line.starts_with("opener answered ") ? opener_answers : rest).push_back(line);
    const Lines expected = {
        spawned,
        built,
        // The main thread joins at once: nothing of its own comes between spawn and join.
        "joined",
        "backend made",
        "event: loop started",
        "event: window created: main",
        "event: script evaluated: main",
        "main/main evaluated " + pelmarin::navigation_script("http://localhost:3000"),
        "greet answered \"Hello, Ada! You've been greeted from C++!\"",
        "event: loop ended",
    };
    EXPECT_EQ(rest, expected);
    ASSERT_EQ(opener_answers.size(), 1u);
    EXPECT_NE(opener_answers[0], "opener answered \"plugin opener not found\"");
    EXPECT_NE(opener_answers[0],
              "opener answered \"Command plugin:opener|open_url not allowed by ACL\"");
    EXPECT_NE(opener_answers[0], "opener answered nothing");
}

TEST_F(ShellStart, a_start_that_finds_an_instance_running_exits_with_zero_and_makes_no_window) {
    Scenario scenario;
    scenario.shape_backend = [](HeadlessBackend& backend) { backend.find_running_instance(); };
    const ChildOutcome outcome = start(scenario);

    EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.standard_error, "");
    EXPECT_EQ(outcome.trace, (Lines{spawned, built, "joined", "backend made"}));
}

// What reaches the engine of the variables that let something outside control the program,
// by where they were set and whether a developer could debug the window anyway.
struct DebuggingCase {
    std::string label;
    std::optional<std::string> env_file;
    std::vector<std::pair<std::string, std::string>> environment;
    std::optional<bool> devtools;
    std::string seen;
};

void PrintTo(const DebuggingCase& c, std::ostream* out) {
    *out << c.label;
}

class DebuggingVariables : public ShellStart, public testing::WithParamInterface<DebuggingCase> {};

TEST_P(DebuggingVariables, reach_the_engine_only_from_the_real_environment_when_asked_for) {
    const DebuggingCase& c = GetParam();
    if (c.env_file)
        write_env_file(*c.env_file);
    Scenario scenario;
    scenario.build_descriptor = [devtools = c.devtools] {
        oriel::AppDescriptor descriptor = pelmarin::build_app_descriptor();
        for (oriel::WindowSpec& window : descriptor.windows)
            window.devtools = devtools;
        return descriptor;
    };
    scenario.shape_backend = [](HeadlessBackend&) {
        std::string seen;
        for (const char* name :
             {"ORIEL_AUTOMATION", "WEBKIT_INSPECTOR_HTTP_SERVER", "WEBKIT_INSPECTOR_SERVER"}) {
            const char* value = std::getenv(name);
            seen += std::string(seen.empty() ? "" : " ") + name + "=" + (value ? value : "-");
        }
        trace("engine sees " + seen);
    };
    const ChildOutcome outcome = run_in_child([&] {
        std::filesystem::current_path(directory_);
        for (const char* name :
             {"ORIEL_AUTOMATION", "WEBKIT_INSPECTOR_HTTP_SERVER", "WEBKIT_INSPECTOR_SERVER"})
            ::unsetenv(name);
        for (const auto& [name, value] : c.environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        pelmarin::run_shell(traced_parts(std::move(scenario)));
    });

    EXPECT_TRUE(outcome.exited && outcome.exit_code == 0)
        << "exit " << outcome.exit_code << ", signal " << outcome.signal;
    Lines seen;
    for (const std::string& line : outcome.trace)
        if (line.starts_with("engine sees "))
            seen.push_back(line.substr(12));
    EXPECT_EQ(seen, Lines{c.seen});
}

const std::string from_file = "ORIEL_AUTOMATION=1\nWEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:9222\n"
                              "WEBKIT_INSPECTOR_SERVER=127.0.0.1:9223\nSTARTUP_URL=http://a/\n";
const std::vector<std::pair<std::string, std::string>> inspector_asked = {
    {"WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:9222"},
    {"WEBKIT_INSPECTOR_SERVER", "127.0.0.1:9223"}};
std::vector<std::pair<std::string, std::string>> with_automation(std::string value) {
    auto environment = inspector_asked;
    environment.emplace_back("ORIEL_AUTOMATION", std::move(value));
    return environment;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, DebuggingVariables,
    testing::Values(
        DebuggingCase{
            "env_file_sets_none_of_them_even_with_devtools_on",
            from_file,
            {},
            true,
            "ORIEL_AUTOMATION=- WEBKIT_INSPECTOR_HTTP_SERVER=- WEBKIT_INSPECTOR_SERVER=-"},
        DebuggingCase{
            "inspector_is_taken_away_where_devtools_are_off", std::nullopt, inspector_asked, false,
            "ORIEL_AUTOMATION=- WEBKIT_INSPECTOR_HTTP_SERVER=- WEBKIT_INSPECTOR_SERVER=-"},
        DebuggingCase{"inspector_stays_where_devtools_are_on", std::nullopt, inspector_asked, true,
                      "ORIEL_AUTOMATION=- WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:9222 "
                      "WEBKIT_INSPECTOR_SERVER=127.0.0.1:9223"},
        DebuggingCase{"inspector_stays_for_a_webdriver_session", std::nullopt, with_automation("1"),
                      false,
                      "ORIEL_AUTOMATION=1 WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:9222 "
                      "WEBKIT_INSPECTOR_SERVER=127.0.0.1:9223"},
        DebuggingCase{"automation_other_than_1_asks_for_nothing", std::nullopt,
                      with_automation("yes"), false,
                      "ORIEL_AUTOMATION=yes WEBKIT_INSPECTOR_HTTP_SERVER=- "
                      "WEBKIT_INSPECTOR_SERVER=-"},
        DebuggingCase{
            "automation_from_the_file_keeps_nothing", "ORIEL_AUTOMATION=1\n", inspector_asked,
            false, "ORIEL_AUTOMATION=- WEBKIT_INSPECTOR_HTTP_SERVER=- WEBKIT_INSPECTOR_SERVER=-"}),
    [](const testing::TestParamInfo<DebuggingCase>& info) { return info.param.label; });

struct AddressCase {
    std::string label;
    std::optional<std::string> env_file;
    std::optional<std::string> startup_url;
    std::string address;
};

void PrintTo(const AddressCase& c, std::ostream* out) {
    *out << c.label;
}

class StartupAddress : public ShellStart, public testing::WithParamInterface<AddressCase> {};

TEST_P(StartupAddress, main_web_view_is_sent_to_the_resolved_address) {
    const AddressCase& c = GetParam();
    if (c.env_file)
        write_env_file(*c.env_file);
    const ChildOutcome outcome = start({}, c.startup_url);

    EXPECT_TRUE(outcome.exited && outcome.exit_code == 0)
        << "exit " << outcome.exit_code << ", signal " << outcome.signal;
    EXPECT_EQ(outcome.standard_error, "") << "configuration problems are never reported";
    Lines evaluated;
    for (const std::string& line : outcome.trace) {
        if (line.starts_with("main/"))
            evaluated.push_back(line);
    }
    EXPECT_EQ(evaluated, Lines{"main/main evaluated " + pelmarin::navigation_script(c.address)});
}

INSTANTIATE_TEST_SUITE_P(
    Sources, StartupAddress,
    testing::Values(AddressCase{"no_file_and_no_variable_give_the_default", std::nullopt,
                                std::nullopt, "http://localhost:3000"},
                    AddressCase{"file_is_loaded_before_the_variable_is_read",
                                "STARTUP_URL=http://127.0.0.1:5173/app\n", std::nullopt,
                                "http://127.0.0.1:5173/app"},
                    AddressCase{"process_environment_wins_over_the_file",
                                "STARTUP_URL=http://from-file/\n", "http://from-environment/",
                                "http://from-environment/"},
                    AddressCase{"malformed_file_is_ignored", "STARTUP_URL http://nowhere/\n",
                                std::nullopt, "http://localhost:3000"},
                    AddressCase{"empty_value_is_kept", std::nullopt, "", ""},
                    AddressCase{"value_that_is_not_utf8_gives_the_default", std::nullopt,
                                "http://h/\xFF", "http://localhost:3000"},
                    AddressCase{"quote_and_backslash_are_escaped", std::nullopt,
                                R"(http://h/?a='b'\c)", R"(http://h/?a='b'\c)"}),
    [](const testing::TestParamInfo<AddressCase>& info) { return info.param.label; });

// One fatal start-up failure: how to bring it about, the whole standard error (source
// positions cut to file names) and how far start-up got.
struct FatalCase {
    std::string label;
    std::function<void(Scenario&)> arrange;
    std::string standard_error;
    Lines trace;
};

void PrintTo(const FatalCase& c, std::ostream* out) {
    *out << c.label;
}

oriel::AppDescriptor descriptor_with(std::function<void(oriel::AppDescriptor&)> change) {
    oriel::AppDescriptor descriptor = pelmarin::build_app_descriptor();
    change(descriptor);
    return descriptor;
}

HeadlessWebView& first_view(HeadlessWindow& window) {
    return *static_cast<HeadlessWebView*>(window.webviews().at(0));
}

const Lines up_to_the_backend = {spawned, built, "joined", "backend made"};

Lines up_to_the_backend_and(Lines more) {
    Lines lines = up_to_the_backend;
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

std::vector<FatalCase> fatal_cases() {
    return {
        {"descriptor_thread_cannot_be_spawned",
         [](Scenario& s) { s.spawn_error = "Resource temporarily unavailable (os error 11)"; },
         "thread 'main' failed at run_shell.cpp:\n"
         "unable to create thread with 8MiB stack: Resource temporarily unavailable (os error "
         "11)\n",
         {spawned}},
        {"descriptor_construction_raises_a_fatal_error",
         [](Scenario& s) {
             s.build_descriptor = []() -> oriel::AppDescriptor {
                 oriel::raise_fatal("the window table is inconsistent");
             };
         },
         "thread 'oriel-context' failed at run_shell_test.cpp:\n"
         "the window table is inconsistent\n"
         "the generated Oriel `Context` panicked during creation\n",
         {spawned, built, "joined"}},
        {"descriptor_construction_throws",
         [](Scenario& s) {
             s.build_descriptor = []() -> oriel::AppDescriptor {
                 throw std::runtime_error("out of room for the page files");
             };
         },
         "thread 'oriel-context' failed at run_shell.cpp:\n"
         "out of room for the page files\n"
         "the generated Oriel `Context` panicked during creation\n",
         {spawned, built, "joined"}},
        {"backend_cannot_start",
         [](Scenario& s) {
             s.shape_backend = [](HeadlessBackend& b) { b.fail_initialise("cannot open display"); };
         },
         "thread 'main' failed at run_shell.cpp:\n"
         "error while running oriel application: cannot open display\n",
         up_to_the_backend},
        {"descriptor_without_page_files_cannot_be_built",
         [](Scenario& s) {
             s.build_descriptor = [] {
                 return descriptor_with([](oriel::AppDescriptor& d) { d.assets = nullptr; });
             };
         },
         "thread 'main' failed at run_shell.cpp:\n"
         "error while running oriel application: the descriptor has no page files\n",
         up_to_the_backend},
        {"window_cannot_be_created",
         [](Scenario& s) {
             s.shape_backend = [](HeadlessBackend& b) {
                 b.fail_window("main", "the window system refused a new window");
             };
         },
         "thread 'main' failed at application.cpp:\n"
         "Failed to setup app: the window system refused a new window\n",
         up_to_the_backend_and({"event: loop started"})},
        {"descriptor_without_a_main_window",
         [](Scenario& s) {
             s.build_descriptor = [] {
                 return descriptor_with(
                     [](oriel::AppDescriptor& d) { d.windows.at(0).label = "settings"; });
             };
         },
         "thread 'main' failed at setup_hook.cpp:\nFailed to get main window\n",
         up_to_the_backend_and({"event: loop started", "event: window created: settings"})},
        {"main_window_not_created_at_start",
         [](Scenario& s) {
             s.build_descriptor = [] {
                 return descriptor_with(
                     [](oriel::AppDescriptor& d) { d.windows.at(0).create = false; });
             };
         },
         "thread 'main' failed at setup_hook.cpp:\nFailed to get main window\n",
         up_to_the_backend_and({"event: loop started"})},
        {"main_window_also_hosts_another_web_view",
         [](Scenario& s) {
             s.shape_backend = [](HeadlessBackend& b) {
                 b.on_window_created = [](HeadlessWindow& w) { w.add_webview("preview"); };
             };
         },
         "thread 'main' failed at setup_hook.cpp:\nFailed to get main window\n",
         up_to_the_backend_and({"event: loop started", "event: window created: main"})},
        {"main_web_view_in_a_window_of_another_label",
         [](Scenario& s) {
             s.build_descriptor = [] {
                 return descriptor_with(
                     [](oriel::AppDescriptor& d) { d.windows.at(0).label = "settings"; });
             };
             s.shape_backend = [](HeadlessBackend& b) {
                 b.on_window_created = [](HeadlessWindow& w) { w.add_webview("main"); };
             };
         },
         "thread 'main' failed at setup_hook.cpp:\nFailed to get main window\n",
         up_to_the_backend_and({"event: loop started", "event: window created: settings"})},
        {"exception_escapes_the_loop",
         [](Scenario& s) {
             s.shape_backend = [](HeadlessBackend& b) {
                 b.after_ready = [](HeadlessBackend::Log&) {
                     throw std::runtime_error("the loop broke");
                 };
             };
         },
         "thread 'main' failed at fatal.cpp:\nthe loop broke\n",
         up_to_the_backend_and({"event: loop started", "event: window created: main",
                                "event: script evaluated: main"})},
        {"exception_of_unknown_type_escapes_the_loop",
         [](Scenario& s) {
             s.shape_backend = [](HeadlessBackend& b) {
                 b.after_ready = [](HeadlessBackend::Log&) { throw 42; };
             };
         },
         "thread 'main' failed at fatal.cpp:\nan exception of unknown type\n",
         up_to_the_backend_and({"event: loop started", "event: window created: main",
                                "event: script evaluated: main"})},
        {"exception_ends_another_thread",
         [](Scenario& s) {
             s.shape_backend = [](HeadlessBackend& b) {
                 b.after_ready = [](HeadlessBackend::Log&) {
                     std::thread([] { throw std::runtime_error("a worker broke"); }).join();
                 };
             };
         },
         "thread 'main' failed at fatal.cpp:\na worker broke\n",
         up_to_the_backend_and({"event: loop started", "event: window created: main",
                                "event: script evaluated: main"})},
        {"startup_script_cannot_be_delivered",
         [](Scenario& s) {
             s.shape_backend = [](HeadlessBackend& b) {
                 b.on_window_created = [](HeadlessWindow& w) {
                     first_view(w).evaluation_error = "the event loop no longer takes requests";
                 };
             };
         },
         "thread 'main' failed at setup_hook.cpp:\n"
         "Failed to load startup URL: the event loop no longer takes requests\n",
         up_to_the_backend_and({"event: loop started", "event: window created: main"})},
    };
}

std::string standard_error_name(StandardError standard_error) {
    switch (standard_error) {
    case StandardError::captured:
        return "captured";
    case StandardError::closed:
        return "closed";
    case StandardError::reader_gone:
        return "reader_gone";
    }
    return "?";
}

class FatalStart : public ShellStart,
                   public testing::WithParamInterface<std::tuple<FatalCase, StandardError>> {};

TEST_P(FatalStart, writes_its_report_and_exits_with_101) {
    const auto& [c, standard_error] = GetParam();
    Scenario scenario;
    c.arrange(scenario);
    const ChildOutcome outcome = start(scenario, std::nullopt, standard_error);

    // A crash, SIGPIPE included, would end the child by a signal instead.
    EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
    EXPECT_EQ(outcome.exit_code, 101);
    if (standard_error == StandardError::captured) {
        EXPECT_EQ(without_line_numbers(outcome.standard_error), c.standard_error);
    }
    // Start-up gets exactly as far with or without a standard error.
    EXPECT_EQ(outcome.trace, c.trace);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FatalStart,
    testing::Combine(testing::ValuesIn(fatal_cases()),
                     testing::Values(StandardError::captured, StandardError::closed,
                                     StandardError::reader_gone)),
    [](const testing::TestParamInfo<std::tuple<FatalCase, StandardError>>& info) {
        return std::get<0>(info.param).label + "_stderr_" +
               standard_error_name(std::get<1>(info.param));
    });

TEST(FatalReport, names_thread_and_position_around_the_message) {
    const std::source_location here = std::source_location::current();
    EXPECT_EQ(oriel::fatal_report("oriel-context", "boom", here),
              "thread 'oriel-context' failed at " + std::string(here.file_name()) + ":" +
                  std::to_string(here.line()) + ":\nboom\n");
}

} // namespace
} // namespace shell_test
