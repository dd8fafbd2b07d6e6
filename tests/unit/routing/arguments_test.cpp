#include "oriel/core/arguments.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using oriel::Arguments;
using oriel::Bytes;
using oriel::InvokeBody;
using oriel::Json;

struct DescriptionCase {
    std::string json;
    std::string description;
};

TEST(DescribeJsonValue, names_each_kind_of_value) {
    const std::vector<DescriptionCase> cases = {
        {"null", "null"},
        {"true", "boolean `true`"},
        {"false", "boolean `false`"},
        {"42", "integer `42`"},
        {"-7", "integer `-7`"},
        {"0", "integer `0`"},
        {"-0", "integer `0`"},
        {"18446744073709551615", "integer `18446744073709551615`"},
        {"-9223372036854775808", "integer `-9223372036854775808`"},
        {"1.5", "floating point `1.5`"},
        {"-1.5", "floating point `-1.5`"},
        {"0.1", "floating point `0.1`"},
        {"1.0", "floating point `1.0`"},
        {"-0.0", "floating point `-0.0`"},
        {"1E2", "floating point `100.0`"},
        {"1e300", "floating point `1e300`"},
        {"2.5e-8", "floating point `2.5e-8`"},
        {"1e21", "floating point `1e21`"},
        {"5e-324", "floating point `5e-324`"},
        {"1.7976931348623157e308", "floating point `1.7976931348623157e308`"},
        {"18446744073709551616", "floating point `18446744073709551616.0`"},
        {"-9223372036854775809", "floating point `-9223372036854775808.0`"},
        {R"("abc")", R"(string "abc")"},
        {R"("")", R"(string "")"},
        {R"("say \"hi\"")", R"(string "say "hi"")"},
        {"[]", "sequence"},
        {"[1, 2]", "sequence"},
        {"{}", "map"},
        {R"({"a": 1})", "map"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(oriel::describe_json_value(Json::parse(c.json)), c.description) << c.json;
}

TEST(DescribeJsonValue, floats_read_back_to_the_same_double) {
    for (const char* text : {"0.1", "2.5e-8", "1e300", "5e-324", "123456789.125",
                             "3.141592653589793", "1e-7", "9007199254740993.0"}) {
        const double value = Json::parse(text).get<double>();
        std::string description = oriel::describe_json_value(Json(value));
        const std::string prefix = "floating point `";
        ASSERT_TRUE(description.starts_with(prefix) && description.ends_with("`")) << description;
        const std::string number =
            description.substr(prefix.size(), description.size() - prefix.size() - 1);
        EXPECT_EQ(std::strtod(number.c_str(), nullptr), value) << text << " -> " << number;
    }
}

TEST(ArgumentError, message_names_key_command_and_reason) {
    const oriel::ArgumentError error{"path", "open_path", "some reason"};
    EXPECT_EQ(error.message(), "invalid args `path` for command `open_path`: some reason");
}

InvokeBody json_body(const char* text) {
    return Json::parse(text);
}

const std::string missing = "command greet missing required key name";
const std::string bytes_payload =
    "command greet expected a value for key name but the IPC call used a bytes payload";

std::string invalid(const std::string& description) {
    return "invalid type: " + description + ", expected a borrowed string";
}

struct StringCase {
    std::string label;
    InvokeBody body;
    std::optional<std::string> value;
    std::string reason;
};

TEST(RequiredString, decodes_or_gives_the_reason) {
    const std::vector<StringCase> cases = {
        {"string", json_body(R"({"name": "x"})"), "x", ""},
        {"empty string", json_body(R"({"name": ""})"), "", ""},
        {"extra members", json_body(R"({"other": 1, "name": "x"})"), "x", ""},
        {"bytes", Bytes{1, 2, 3}, std::nullopt, bytes_payload},
        {"empty bytes", Bytes{}, std::nullopt, bytes_payload},
        {"empty object", json_body("{}"), std::nullopt, missing},
        {"other key", json_body(R"({"Name": "x"})"), std::nullopt, missing},
        {"array body", json_body(R"(["name"])"), std::nullopt, missing},
        {"string body", json_body(R"("name")"), std::nullopt, missing},
        {"null body", json_body("null"), std::nullopt, missing},
        {"number body", json_body("42"), std::nullopt, missing},
        {"null", json_body(R"({"name": null})"), std::nullopt, invalid("null")},
        {"integer", json_body(R"({"name": 42})"), std::nullopt, invalid("integer `42`")},
        {"float", json_body(R"({"name": 1.5})"), std::nullopt, invalid("floating point `1.5`")},
        {"boolean", json_body(R"({"name": false})"), std::nullopt, invalid("boolean `false`")},
        {"array", json_body(R"({"name": ["x"]})"), std::nullopt, invalid("sequence")},
        {"object", json_body(R"({"name": {"x": 1}})"), std::nullopt, invalid("map")},
    };
    for (const auto& c : cases) {
        const Arguments arguments(c.body, "greet");
        const auto result = arguments.required_string("name");
        ASSERT_EQ(result.has_value(), c.value.has_value()) << c.label;
        if (c.value) {
            EXPECT_EQ(*result, *c.value) << c.label;
        } else {
            EXPECT_EQ(result.error().reason, c.reason) << c.label;
            EXPECT_EQ(result.error().key, "name") << c.label;
            EXPECT_EQ(result.error().command, "greet") << c.label;
        }
    }
}

TEST(RequiredString, string_found_for_another_type_is_quoted) {
    const InvokeBody body = json_body(R"({"count": "12"})");
    const Arguments arguments(body, "count_things");
    const auto error = arguments.invalid_type("count", Json("12"), "u32");
    EXPECT_EQ(error.message(),
              "invalid args `count` for command `count_things`: invalid type: string \"12\", "
              "expected u32");
}

TEST(RequiredString, uses_the_given_expectation) {
    const InvokeBody body = json_body(R"({"with": 3})");
    const auto result = Arguments(body, "open_url").required_string("with", "a string");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().reason, "invalid type: integer `3`, expected a string");
}

TEST(OptionalString, absent_and_null_give_nothing) {
    struct Case {
        std::string label;
        InvokeBody body;
        bool ok;
        std::optional<std::string> value;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"missing", json_body("{}"), true, std::nullopt, ""},
        {"null", json_body(R"({"with": null})"), true, std::nullopt, ""},
        {"non-object body", json_body("[1]"), true, std::nullopt, ""},
        {"string", json_body(R"({"with": "firefox"})"), true, "firefox", ""},
        {"number", json_body(R"({"with": 1})"), false, std::nullopt,
         "invalid type: integer `1`, expected a borrowed string"},
        {"bytes", Bytes{0}, false, std::nullopt,
         "command open_url expected a value for key with but the IPC call used a bytes payload"},
    };
    for (const auto& c : cases) {
        const auto result = Arguments(c.body, "open_url").optional_string("with");
        ASSERT_EQ(result.has_value(), c.ok) << c.label;
        if (c.ok)
            EXPECT_EQ(*result, c.value) << c.label;
        else
            EXPECT_EQ(result.error().reason, c.reason) << c.label;
    }
}

TEST(RequiredValue, returns_any_member_and_refuses_missing_ones) {
    const InvokeBody body = json_body(R"({"v": [1, {"a": null}]})");
    const Arguments arguments(body, "c");
    const auto found = arguments.required_value("v");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, Json::parse(R"([1, {"a": null}])"));
    const auto absent = arguments.required_value("w");
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().message(),
              "invalid args `w` for command `c`: command c missing required key w");
}

TEST(RequiredStringList, decodes_or_names_the_failing_part) {
    struct Case {
        std::string label;
        InvokeBody body;
        std::optional<std::vector<std::string>> value;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"list", json_body(R"({"paths": ["a", "b"]})"), std::vector<std::string>{"a", "b"}, ""},
        {"empty list", json_body(R"({"paths": []})"), std::vector<std::string>{}, ""},
        {"not a list", json_body(R"({"paths": "a"})"), std::nullopt,
         "invalid type: string \"a\", expected a sequence"},
        {"element not a string", json_body(R"({"paths": ["a", 2]})"), std::nullopt,
         "invalid type: integer `2`, expected a path"},
        {"missing", json_body("{}"), std::nullopt, "command c missing required key paths"},
        {"bytes", Bytes{1}, std::nullopt,
         "command c expected a value for key paths but the IPC call used a bytes payload"},
    };
    for (const auto& c : cases) {
        const auto result =
            Arguments(c.body, "c").required_string_list("paths", "a sequence", "a path");
        ASSERT_EQ(result.has_value(), c.value.has_value()) << c.label;
        if (c.value)
            EXPECT_EQ(*result, *c.value) << c.label;
        else
            EXPECT_EQ(result.error().reason, c.reason) << c.label;
    }
}

} // namespace
