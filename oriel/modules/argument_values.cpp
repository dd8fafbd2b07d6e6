#include "oriel/modules/argument_values.h"

#include <cmath>
#include <limits>

namespace oriel::modules {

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
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max())
        return static_cast<std::uint32_t>(value->get<std::uint64_t>());
    ArgumentError error = arguments.invalid_type(key, *value, "u32");
    if (value->is_number_integer())
        error.reason = "invalid value: " + describe_json_value(*value) + ", expected u32";
    return Unexpected<ArgumentError>{error};
}

} // namespace oriel::modules
