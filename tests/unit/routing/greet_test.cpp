#include "fakes.h"
#include "lib/greet.h"
#include "oriel/core/router.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

namespace routing_test {
namespace {

using oriel::Bytes;
using oriel::Json;

std::string greeting(const std::string& name) {
    return "Hello, " + name + "! You've been greeted from C++!";
}

std::string failure(const std::string& reason) {
    return "invalid args `name` for command `greet`: " + reason;
}

const std::string missing = failure("command greet missing required key name");

std::string invalid(const std::string& description) {
    return failure("invalid type: " + description + ", expected a borrowed string");
}

struct GreetCase {
    std::string label;
    std::string command;
    oriel::InvokeBody body;
    bool succeeds;
    std::string text;
};

oriel::InvokeBody json(const char* text) {
    return Json::parse(text);
}

std::vector<GreetCase> greet_cases() {
    return {
        {"world", "greet", json(R"({"name": "World"})"), true, greeting("World")},
        {"empty name", "greet", json(R"({"name": ""})"), true,
         "Hello, ! You've been greeted from C++!"},
        {"quotes and backslashes", "greet", json(R"({"name": "a \"b\" \\c\\"})"), true,
         greeting("a \"b\" \\c\\")},
        {"line breaks", "greet", json(R"({"name": "one\ntwo\r\nthree"})"), true,
         greeting("one\ntwo\r\nthree")},
        {"non-Latin letters", "greet", json(R"({"name": "Ζωή 世界 Привет 👋"})"), true,
         greeting("Ζωή 世界 Привет 👋")},
        {"blanks kept", "greet", json(R"({"name": "  x  "})"), true, greeting("  x  ")},
        {"markup kept", "greet", json(R"({"name": "<b>&amp;</b>"})"), true,
         greeting("<b>&amp;</b>")},
        {"extra members", "greet", json(R"({"name": "World", "age": 3, "name2": "x"})"), true,
         greeting("World")},
        {"no arguments", "greet", json("{}"), false, missing},
        {"undefined name, dropped by the page", "greet", json(R"({"other": true})"), false,
         missing},
        {"arguments not an object", "greet", json(R"(["World"])"), false, missing},
        {"arguments null", "greet", json("null"), false, missing},
        {"arguments a string", "greet", json(R"("World")"), false, missing},
        {"null", "greet", json(R"({"name": null})"), false, invalid("null")},
        {"integer", "greet", json(R"({"name": 42})"), false, invalid("integer `42`")},
        {"negative integer", "greet", json(R"({"name": -7})"), false, invalid("integer `-7`")},
        {"float", "greet", json(R"({"name": 1.5})"), false, invalid("floating point `1.5`")},
        {"boolean", "greet", json(R"({"name": true})"), false, invalid("boolean `true`")},
        {"array", "greet", json(R"({"name": ["World"]})"), false, invalid("sequence")},
        {"object", "greet", json(R"({"name": {"first": "World"}})"), false, invalid("map")},
        {"bytes", "greet", Bytes{0x57, 0x6f}, false,
         failure("command greet expected a value for key name but the IPC call used a bytes "
                 "payload")},
        {"empty bytes", "greet", Bytes{}, false,
         failure("command greet expected a value for key name but the IPC call used a bytes "
                 "payload")},
        {"capital G", "Greet", json(R"({"name": "World"})"), false, "Command Greet not found"},
        {"trailing blank", "greet ", json(R"({"name": "World"})"), false,
         "Command greet  not found"},
        {"leading blank", " greet", json(R"({"name": "World"})"), false,
         "Command  greet not found"},
    };
}

// Every page of the window, local or remote, gets the same answers.
class GreetTable : public ::testing::TestWithParam<std::string> {};

TEST_P(GreetTable, answers_every_case_exactly) {
    FakeApp app;
    oriel::Router router(std::make_shared<FakeAccess>(), {}, pelmarin::command_registry());
    for (const GreetCase& c : greet_cases()) {
        Answer answer;
        router.route(app, request(c.command, GetParam(), c.body), answer.resolver());
        ASSERT_EQ(answer.responses.size(), 1u) << c.label;
        EXPECT_EQ(answer.ok(), c.succeeds) << c.label;
        EXPECT_EQ(answer.value(), Json(c.text)) << c.label;
    }
}

INSTANTIATE_TEST_SUITE_P(Origins, GreetTable,
                         ::testing::Values("oriel://localhost", "http://localhost:3000",
                                           "https://example.com"),
                         ::testing_support::case_names([](const std::string& c) { return c; }));

TEST(Greet, unknown_name_is_not_recognised_and_not_answered) {
    FakeApp app;
    const auto handler = pelmarin::command_registry();
    const std::vector<std::string> names = {"Greet", "greet ", "", "plugin:app|greet",
                                            std::string("greet\0", 6)};
    for (const std::string& name : names) {
        Answer answer;
        const oriel::Resolver resolver = answer.resolver();
        const oriel::CommandCall call{request(name), {}};
        EXPECT_FALSE(handler(app, call, resolver)) << name;
        EXPECT_TRUE(answer.responses.empty()) << name;
    }
}

TEST(Greet, failed_decoding_still_counts_as_recognised) {
    FakeApp app;
    Answer answer;
    const oriel::CommandCall call{request("greet", "oriel://localhost", Bytes{1}), {}};
    EXPECT_TRUE(pelmarin::command_registry()(app, call, answer.resolver()));
    EXPECT_EQ(answer.responses.size(), 1u);
}

} // namespace
} // namespace routing_test
