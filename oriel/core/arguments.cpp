#include "oriel/core/arguments.h"

#include <charconv>
#include <cmath>
#include <string>

namespace oriel {

namespace {

// The shortest decimal text that reads back to `value`. std::to_chars gives the digits; the
// exponent loses its "+" and leading zeros ("1e300", "2.5e-8"), and a whole number keeps a
// ".0" so that it never reads as an integer ("1.0", not "1").
std::string format_float(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (!std::isfinite(value))
        return text;
    const auto exponent = text.find('e');
    if (exponent == std::string::npos) {
        if (text.find('.') == std::string::npos)
            text += ".0";
        return text;
    }
    std::string mantissa = text.substr(0, exponent);
    std::string_view digits = std::string_view(text).substr(exponent + 1);
    const bool negative = digits.starts_with('-');
    if (digits.starts_with('-') || digits.starts_with('+'))
        digits.remove_prefix(1);
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    return mantissa + "e" + (negative ? "-" : "") + std::string(digits);
}

} // namespace

std::string ArgumentError::message() const {
    return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

std::string describe_json_value(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return "null";
    case Json::value_t::boolean:
        return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
        return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
        return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
        return "floating point `" + format_float(value.get<double>()) + "`";
    case Json::value_t::string:
        return "string \"" + value.get_ref<const std::string&>() + "\"";
    case Json::value_t::array:
        return "sequence";
    case Json::value_t::object:
        return "map";
    case Json::value_t::binary:
        return "byte array";
    }
    return "null";
}

Expected<const Json*, ArgumentError> Arguments::member(std::string_view key) const {
    if (std::holds_alternative<Bytes>(body_)) {
        return Unexpected<ArgumentError>{{std::string(key), command_,
                                          "command " + command_ + " expected a value for key " +
                                              std::string(key) +
                                              " but the IPC call used a bytes payload"}};
    }
    const Json& json = std::get<Json>(body_);
    if (json.is_object()) {
        const auto it = json.find(key);
        if (it != json.end())
            return &*it;
    }
    return Unexpected<ArgumentError>{
        {std::string(key), command_,
         "command " + command_ + " missing required key " + std::string(key)}};
}

ArgumentError Arguments::invalid_type(std::string_view key, const Json& found,
                                      std::string_view expectation) const {
    return {std::string(key), command_,
            "invalid type: " + describe_json_value(found) + ", expected " +
                std::string(expectation)};
}

Expected<std::string, ArgumentError>
Arguments::required_string(std::string_view key, std::string_view expectation) const {
    auto found = member(key);
    if (!found)
        return Unexpected<ArgumentError>{found.error()};
    const Json& value = **found;
    if (!value.is_string())
        return Unexpected<ArgumentError>{invalid_type(key, value, expectation)};
    return value.get<std::string>();
}

Expected<std::optional<std::string>, ArgumentError>
Arguments::optional_string(std::string_view key, std::string_view expectation) const {
    if (std::holds_alternative<Bytes>(body_))
        return Unexpected<ArgumentError>{member(key).error()};
    const Json& json = std::get<Json>(body_);
    if (!json.is_object())
        return std::optional<std::string>{};
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::optional<std::string>{};
    if (!it->is_string())
        return Unexpected<ArgumentError>{invalid_type(key, *it, expectation)};
    return std::optional<std::string>{it->get<std::string>()};
}

Expected<Json, ArgumentError> Arguments::required_value(std::string_view key) const {
    auto found = member(key);
    if (!found)
        return Unexpected<ArgumentError>{found.error()};
    return Json(**found);
}

Expected<std::vector<std::string>, ArgumentError>
Arguments::required_string_list(std::string_view key, std::string_view sequence_expectation,
                                std::string_view element_expectation) const {
    auto found = member(key);
    if (!found)
        return Unexpected<ArgumentError>{found.error()};
    const Json& value = **found;
    if (!value.is_array())
        return Unexpected<ArgumentError>{invalid_type(key, value, sequence_expectation)};
    std::vector<std::string> list;
    list.reserve(value.size());
    for (const Json& element : value) {
        if (!element.is_string())
            return Unexpected<ArgumentError>{invalid_type(key, element, element_expectation)};
        list.push_back(element.get<std::string>());
    }
    return list;
}

} // namespace oriel
