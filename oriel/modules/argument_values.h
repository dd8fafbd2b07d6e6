#pragma once

#include "oriel/core/arguments.h"
#include "oriel/core/expected.h"

#include <cstdint>
#include <string_view>

// Numeric arguments of the shell's modules, with the same error texts as the shell's other
// arguments: "invalid type: string \"x\", expected f64" and "invalid value: integer `-1`,
// expected u32".
namespace oriel::modules {

Expected<double, ArgumentError> required_number(const Arguments& arguments, std::string_view key);
Expected<std::uint32_t, ArgumentError> required_u32(const Arguments& arguments,
                                                    std::string_view key);
// A sequence of byte values (what the bridge makes of a Uint8Array or an ArrayBuffer), of at
// most `max_length` bytes.
Expected<Bytes, ArgumentError> required_bytes(const Arguments& arguments, std::string_view key,
                                              std::size_t max_length);

// The member `key` of `object` (a call's body or its options), or null where it is missing or
// null or `object` is no object: a page that passes null for an option leaves it out.
const Json* given_member(const Json& object, std::string_view key);

} // namespace oriel::modules
