#include "oriel/modules/argument_values.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace oriel::modules {

namespace {

// A whole number that is not negative, as JSON text or as a value built in code gives it.
std::optional<std::uint64_t> unsigned_value(const Json& value) {
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::nullopt;
}

} // namespace

const Json* given_member(const Json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

Expected<double, ArgumentError> required_number(const Arguments& arguments, std::string_view key) {
    auto value = arguments.required_value(key);
    if (!value)
        return Unexpected<ArgumentError>{value.error()};
    if (!value->is_number())
        return Unexpected<ArgumentError>{arguments.invalid_type(key, *value, "f64")};
    return value->get<double>();
}

Expected<std::uint32_t, ArgumentError> required_u32(const Arguments& arguments,
                                                    std::string_view key) {
    auto value = arguments.required_value(key);
    if (!value)
        return Unexpected<ArgumentError>{value.error()};
    const std::optional<std::uint64_t> number = unsigned_value(*value);
    if (number && *number <= std::numeric_limits<std::uint32_t>::max())
        return static_cast<std::uint32_t>(*number);
    ArgumentError error = arguments.invalid_type(key, *value, "u32");
    if (value->is_number_integer())
        error.reason = "invalid value: " + describe_json_value(*value) + ", expected u32";
    return Unexpected<ArgumentError>{error};
}

Expected<Bytes, ArgumentError> required_bytes(const Arguments& arguments, std::string_view key,
                                              std::size_t max_length) {
    auto value = arguments.required_value(key);
    if (!value)
        return Unexpected<ArgumentError>{value.error()};
    if (!value->is_array())
        return Unexpected<ArgumentError>{
            arguments.invalid_type(key, *value, "a sequence of bytes")};
    if (value->size() > max_length) {
        ArgumentError error = arguments.invalid_type(key, *value, "");
        error.reason = "invalid length " + std::to_string(value->size()) + ", expected at most " +
                       std::to_string(max_length) + " bytes";
        return Unexpected<ArgumentError>{error};
    }
    Bytes bytes;
    bytes.reserve(value->size());
    for (const Json& element : *value) {
        const std::optional<std::uint64_t> number = unsigned_value(element);
        if (number && *number <= 255) {
            bytes.push_back(static_cast<std::uint8_t>(*number));
            continue;
        }
        ArgumentError error = arguments.invalid_type(key, element, "u8");
        if (element.is_number_integer())
            error.reason = "invalid value: " + describe_json_value(element) + ", expected u8";
        return Unexpected<ArgumentError>{error};
    }
    return bytes;
}

} // namespace oriel::modules
