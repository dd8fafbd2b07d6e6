#pragma once

#include "oriel/core/wire_names.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

// Header-only, so that the web-process extension can read a call's numbers before it sends the
// call anywhere.
namespace oriel {

// The numbers and the key of a call, read from the front of a message that the bridge script
// wrote but that cannot be parsed as a whole (arguments nested too deep, say). The script
// writes these fields first and in this order, {"cmd":STRING,"callback":N,"error":N,"key":"K",
// so they can be read without the rest; any other text gives nothing.
struct TransportEnvelope {
    std::uint32_t callback = 0;
    std::uint32_t error = 0;
    std::string key;
};

namespace envelope_detail {

inline bool take(std::string_view& text, std::string_view expected) {
    if (!text.starts_with(expected))
        return false;
    text.remove_prefix(expected.size());
    return true;
}

// The member name `name` and its colon at the front of `text`, written as the bridge script
// writes it: quoted, with no blank.
inline bool take_member(std::string_view& text, std::string_view name) {
    return take(text, "\"") && take(text, name) && take(text, "\":");
}

// A JSON string at the front of `text`, skipped without being decoded.
inline bool skip_string(std::string_view& text) {
    if (!take(text, "\""))
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"') {
            text.remove_prefix(i + 1);
            return true;
        }
    }
    return false;
}

inline std::optional<std::uint32_t> take_u32(std::string_view& text) {
    std::uint64_t value = 0;
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + static_cast<std::uint64_t>(text[digits] - '0');
        if (++digits > 10)
            return std::nullopt;
    }
    if (digits == 0 || value > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    text.remove_prefix(digits);
    return static_cast<std::uint32_t>(value);
}

} // namespace envelope_detail

inline std::optional<TransportEnvelope> read_transport_envelope(std::string_view message) {
    using namespace envelope_detail;
    std::string_view text = message;
    TransportEnvelope envelope;
    if (!take(text, "{") || !take_member(text, wire::call_command) || !skip_string(text) ||
        !take(text, ",") || !take_member(text, wire::call_callback))
        return std::nullopt;
    const auto callback = take_u32(text);
    if (!callback || !take(text, ",") || !take_member(text, wire::call_error))
        return std::nullopt;
    const auto error = take_u32(text);
    if (!error || !take(text, ",") || !take_member(text, wire::call_key) || !take(text, "\""))
        return std::nullopt;
    const auto end = text.find_first_of("\"\\");
    if (end == std::string_view::npos || text[end] != '"')
        return std::nullopt;
    envelope.callback = *callback;
    envelope.error = *error;
    envelope.key = std::string(text.substr(0, end));
    return envelope;
}

} // namespace oriel
