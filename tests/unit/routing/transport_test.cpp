#include "oriel/core/transport.h"

#include <gtest/gtest.h>

namespace {

using oriel::Bytes;
using oriel::Json;

// A well-formed message with one field replaced (or, with a null `value`, removed).
std::string message_with(const std::string& name, const std::optional<Json>& value,
                         Json base = Json::object()) {
    Json message = {{"cmd", "greet"},
                    {"callback", 1},
                    {"error", 2},
                    {"key", "k"},
                    {"headers", {{"x-a", "1"}}},
                    {"contentType", "application/json"},
                    {"body", {{"name", "World"}}}};
    message.update(base);
    if (value)
        message[name] = *value;
    else
        message.erase(name);
    return message.dump();
}

TEST(TransportMessage, reads_a_json_call) {
    const auto call = oriel::parse_transport_message(
        R"({"cmd":"plugin:opener|open_url","callback":4294967295,"error":0,"key":"secret",)"
        R"("headers":{"x-a":"1","x-b":""},"contentType":"application/json",)"
        R"("body":{"url":"https://example.com"},"origin":"oriel://localhost"})");
    ASSERT_TRUE(call) << call.error();
    EXPECT_EQ(call->command, "plugin:opener|open_url");
    EXPECT_EQ(call->callback, 4294967295u);
    EXPECT_EQ(call->error, 0u);
    EXPECT_EQ(call->key, "secret");
    EXPECT_EQ(call->headers, (oriel::HeaderList{{"x-a", "1"}, {"x-b", ""}}));
    EXPECT_EQ(std::get<Json>(call->body), (Json{{"url", "https://example.com"}}));
}

TEST(TransportMessage, takes_any_json_value_as_body_and_headers_as_optional) {
    for (const Json& body : {Json(nullptr), Json::array({1, 2}), Json("text"), Json(3.5)}) {
        const auto call = oriel::parse_transport_message(message_with("body", body));
        ASSERT_TRUE(call) << call.error();
        EXPECT_EQ(std::get<Json>(call->body), body);
    }
    const auto call = oriel::parse_transport_message(message_with("headers", std::nullopt));
    ASSERT_TRUE(call) << call.error();
    EXPECT_TRUE(call->headers.empty());
}

TEST(TransportMessage, decodes_base64_bodies) {
    struct Case {
        std::string text;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"YQ==", {'a'}},
        {"YWI=", {'a', 'b'}},
        {"YWJj", {'a', 'b', 'c'}},
        {"AAEC/w==", {0, 1, 2, 255}},
        {"+/+/", {0xfb, 0xff, 0xbf}},
    };
    for (const auto& c : cases) {
        const auto call = oriel::parse_transport_message(
            message_with("body", Json(c.text), {{"contentType", "application/octet-stream"}}));
        ASSERT_TRUE(call) << c.text << ": " << call.error();
        EXPECT_EQ(std::get<Bytes>(call->body), c.bytes) << c.text;
    }
}

struct RefusalCase {
    std::string label;
    std::string message;
    std::string reason;
};

std::string bytes_body(const std::string& text) {
    return message_with("body", Json(text), {{"contentType", "application/octet-stream"}});
}

std::string nested(std::size_t depth, const std::string& inner = "") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

std::vector<RefusalCase> refusal_cases() {
    const std::string not_base64 = "the body of a bytes call is not valid base64";
    return {
        {"empty text", "", "the message is not valid JSON"},
        {"truncated", "{\"cmd\":", "the message is not valid JSON"},
        {"trailing text", message_with("cmd", Json("greet")) + " x",
         "the message is not valid JSON"},
        {"invalid UTF-8", "{\"cmd\":\"\xff\"}", "the message is not valid JSON"},
        {"raw surrogate bytes", "{\"cmd\":\"\xed\xa0\x80\"}", "the message is not valid JSON"},
        {"array", "[]", "the message is not a JSON object"},
        {"number", "42", "the message is not a JSON object"},
        {"string", "\"greet\"", "the message is not a JSON object"},
        {"no cmd", message_with("cmd", std::nullopt), "the message has no field \"cmd\""},
        {"no callback", message_with("callback", std::nullopt),
         "the message has no field \"callback\""},
        {"no error", message_with("error", std::nullopt), "the message has no field \"error\""},
        {"no key", message_with("key", std::nullopt), "the message has no field \"key\""},
        {"no content type", message_with("contentType", std::nullopt),
         "the message has no field \"contentType\""},
        {"no body", message_with("body", std::nullopt), "the message has no field \"body\""},
        {"cmd a number", message_with("cmd", Json(1)), "the field \"cmd\" is not a string"},
        {"key null", message_with("key", Json(nullptr)), "the field \"key\" is not a string"},
        {"callback negative", message_with("callback", Json(-1)),
         "the field \"callback\" is not an unsigned 32-bit integer"},
        {"callback too large", message_with("callback", Json(4294967296u)),
         "the field \"callback\" is not an unsigned 32-bit integer"},
        {"callback with fraction", message_with("callback", Json(1.5)),
         "the field \"callback\" is not an unsigned 32-bit integer"},
        {"callback written as float", R"({"cmd":"greet","callback":1.0})",
         "the field \"callback\" is not an unsigned 32-bit integer"},
        {"callback a string", message_with("callback", Json("1")),
         "the field \"callback\" is not an unsigned 32-bit integer"},
        {"error beyond 64 bits", R"({"cmd":"greet","callback":1,"error":18446744073709551616})",
         "the field \"error\" is not an unsigned 32-bit integer"},
        {"error a boolean", message_with("error", Json(true)),
         "the field \"error\" is not an unsigned 32-bit integer"},
        {"headers a list", message_with("headers", Json::array({Json::array({"a", "b"})})),
         "the field \"headers\" is not an object"},
        {"headers null", message_with("headers", Json(nullptr)),
         "the field \"headers\" is not an object"},
        {"header value a number", message_with("headers", Json{{"x-n", 1}}),
         "the header \"x-n\" is not a string"},
        {"content type a number", message_with("contentType", Json(1)),
         "the field \"contentType\" is not a string"},
        {"unknown content type", message_with("contentType", Json("text/plain")),
         "unknown content type \"text/plain\""},
        {"content type with parameters", message_with("contentType", Json("application/json; x")),
         "unknown content type \"application/json; x\""},
        {"bytes body an array",
         message_with("body", Json::array({1}), {{"contentType", "application/octet-stream"}}),
         "the body of a bytes call is not a string"},
        {"base64 not a whole group", bytes_body("YWJ"), not_base64},
        {"base64 without padding", bytes_body("YQ"), not_base64},
        {"base64 short padding", bytes_body("YQ="), not_base64},
        {"base64 only padding", bytes_body("===="), not_base64},
        {"base64 three pads", bytes_body("Y==="), not_base64},
        {"base64 padding inside", bytes_body("YQ==YQ=="), not_base64},
        {"base64 pad between digits", bytes_body("Y=Q="), not_base64},
        {"base64 stray bits after one byte", bytes_body("YR=="), not_base64},
        {"base64 stray bits after two bytes", bytes_body("YWJ="), not_base64},
        {"base64 blank", bytes_body("YW Jj"), not_base64},
        {"base64 url alphabet", bytes_body("-_-_"), not_base64},
        {"base64 line break", bytes_body("YWJj\n"), not_base64},
        {"nesting too deep", nested(257), "the message nests deeper than 256 levels"},
        {"very deep nesting", nested(1000000), "the message nests deeper than 256 levels"},
        {"deep unclosed nesting", std::string(1000000, '{'),
         "the message nests deeper than 256 levels"},
    };
}

TEST(TransportMessage, refuses_malformed_messages_with_a_reason) {
    for (const auto& c : refusal_cases()) {
        const auto call = oriel::parse_transport_message(c.message);
        ASSERT_FALSE(call) << c.label;
        EXPECT_EQ(call.error(), c.reason) << c.label;
    }
}

TEST(TransportMessage, accepts_nesting_up_to_the_limit_and_brackets_in_strings) {
    const std::string deep_body =
        message_with("body", std::nullopt).insert(1, "\"body\":" + nested(255) + ",");
    const auto deep = oriel::parse_transport_message(deep_body);
    ASSERT_TRUE(deep) << deep.error();

    const auto brackets = oriel::parse_transport_message(
        message_with("body", Json{{"name", std::string(1000, '[') + "\\\"{"}}));
    ASSERT_TRUE(brackets) << brackets.error();
    EXPECT_EQ(std::get<Json>(brackets->body)["name"], std::string(1000, '[') + "\\\"{");
}

// Page strings with half a surrogate pair arrive with U+FFFD in its place; whole pairs and
// escaped backslashes stay as they are.
TEST(TransportMessage, reads_lone_surrogates_as_replacement_characters) {
    struct Case {
        const char* label;
        std::string escaped;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"high", R"(a\ud800b)", "a\uFFFDb"},
        {"low", R"(a\udc00)", "a\uFFFD"},
        {"upper case hex", R"(\uDBFF.)", "\uFFFD."},
        {"high then high", R"(\ud800\ud83d\ude00)", "\uFFFD\U0001F600"},
        {"low then high", R"(\udc00\ud800)", "\uFFFD\uFFFD"},
        {"pair", R"(\ud83d\ude00)", "\U0001F600"},
        {"escaped backslash", R"(\\ud800)", "\\ud800"},
        {"at the end", R"(x\udfff)", "x\uFFFD"},
    };
    for (const auto& c : cases) {
        const std::string text = R"({"cmd":"greet)" + c.escaped +
                                 R"(","callback":1,"error":2,)"
                                 R"("key":"k","contentType":"application/json",)"
                                 R"("body":{")" +
                                 c.escaped + R"(":")" + c.escaped + R"("}})";
        const auto call = oriel::parse_transport_message(text);
        ASSERT_TRUE(call) << c.label << ": " << call.error();
        EXPECT_EQ(call->command, "greet" + c.text) << c.label;
        EXPECT_EQ(std::get<Json>(call->body), (Json{{c.text, c.text}})) << c.label;
    }
}

TEST(TransportEnvelope, reads_the_numbers_and_key_from_the_front_of_the_message) {
    struct Case {
        const char* label;
        std::string text;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> ids;
        std::string key;
    };
    const std::string deep = std::string(1000, '[');
    const std::vector<Case> cases = {
        {"whole",
         R"({"cmd":"greet","callback":1,"error":2,"key":"k","headers":{},)"
         R"("contentType":"application/json","body":{}})",
         std::pair(1u, 2u), "k"},
        {"rest unreadable", R"({"cmd":"a\"b\\","callback":4294967295,"error":7,"key":"K1",)" + deep,
         std::pair(4294967295u, 7u), "K1"},
        {"empty key", R"({"cmd":"","callback":1,"error":2,"key":"")", std::pair(1u, 2u), ""},
        {"callback too large", R"({"cmd":"","callback":4294967296,"error":2,"key":"k")",
         std::nullopt, ""},
        {"callback negative", R"({"cmd":"","callback":-1,"error":2,"key":"k")", std::nullopt, ""},
        {"fields in another order", R"({"callback":1,"cmd":"","error":2,"key":"k")", std::nullopt,
         ""},
        {"blank after brace", R"({ "cmd":"","callback":1,"error":2,"key":"k")", std::nullopt, ""},
        {"escape in key", R"({"cmd":"","callback":1,"error":2,"key":"k\"")", std::nullopt, ""},
        {"key unterminated", R"({"cmd":"","callback":1,"error":2,"key":"k)", std::nullopt, ""},
        {"cmd unterminated", R"({"cmd":"\","callback":1,"error":2,"key":"k")", std::nullopt, ""},
        {"empty", "", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto envelope = oriel::read_transport_envelope(c.text);
        ASSERT_EQ(envelope.has_value(), c.ids.has_value()) << c.label;
        if (!envelope)
            continue;
        EXPECT_EQ(envelope->callback, c.ids->first) << c.label;
        EXPECT_EQ(envelope->error, c.ids->second) << c.label;
        EXPECT_EQ(envelope->key, c.key) << c.label;
    }
}

} // namespace
