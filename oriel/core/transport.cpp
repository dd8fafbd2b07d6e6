#include "oriel/core/transport.h"

#include "oriel/core/wire_names.h"

#include <array>
#include <limits>
#include <optional>
#include <string>

namespace oriel {

namespace {

// The JSON reader and parts of the shell recurse once per level of nesting, so a message
// nested deep enough would overflow the stack. Real calls nest a few levels.
constexpr std::size_t max_nesting = 256;

Unexpected<std::string> refuse(std::string reason) {
    return {std::move(reason)};
}

// Whether brackets outside strings nest deeper than max_nesting. For text that the reader
// accepts, up to the point where it stops, this count is exact.
bool nests_too_deep(std::string_view text) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_nesting)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

constexpr std::array<std::int8_t, 256> base64_values = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return values;
}();

// Standard base64 with padding. Bits left over in the last group must be zero, so that each
// byte string has exactly one accepted text.
std::optional<Bytes> decode_base64(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=')
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    Bytes bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t group = 0; group < text.size(); group += 4) {
        const bool last = group + 4 == text.size();
        const std::size_t digits = last ? 4 - padding : 4;
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            std::uint32_t value = 0;
            if (i < digits) {
                const auto digit = base64_values[static_cast<unsigned char>(text[group + i])];
                if (digit < 0)
                    return std::nullopt;
                value = static_cast<std::uint32_t>(digit);
            }
            bits = bits << 6 | value;
        }
        if (digits == 2 && (bits & 0xffff) != 0)
            return std::nullopt;
        if (digits == 3 && (bits & 0xff) != 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(bits >> 16));
        if (digits >= 3)
            bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
        if (digits == 4)
            bytes.push_back(static_cast<std::uint8_t>(bits));
    }
    return bytes;
}

Expected<const Json*, std::string> field(const Json& message, std::string_view name) {
    const auto it = message.find(name);
    if (it == message.end())
        return refuse("the message has no field \"" + std::string(name) + "\"");
    return &*it;
}

Expected<std::string, std::string> string_field(const Json& message, std::string_view name) {
    auto value = field(message, name);
    if (!value)
        return refuse(value.error());
    if (!(*value)->is_string())
        return refuse("the field \"" + std::string(name) + "\" is not a string");
    return (*value)->get<std::string>();
}

Expected<std::uint32_t, std::string> u32_field(const Json& message, std::string_view name) {
    auto value = field(message, name);
    if (!value)
        return refuse(value.error());
    const Json& number = **value;
    const bool fits = (number.is_number_unsigned() &&
                       number.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) ||
                      (number.is_number_integer() && !number.is_number_unsigned() &&
                       number.get<std::int64_t>() >= 0 &&
                       number.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max());
    if (!fits)
        return refuse("the field \"" + std::string(name) + "\" is not an unsigned 32-bit integer");
    return static_cast<std::uint32_t>(number.get<std::uint64_t>());
}

Expected<HeaderList, std::string> headers_field(const Json& message) {
    HeaderList headers;
    const auto it = message.find(wire::call_headers);
    if (it == message.end())
        return headers;
    if (!it->is_object())
        return refuse("the field \"" + std::string(wire::call_headers) + "\" is not an object");
    for (const auto& [name, value] : it->items()) {
        if (!value.is_string())
            return refuse("the header \"" + name + "\" is not a string");
        headers.emplace_back(name, value.get<std::string>());
    }
    return headers;
}

std::optional<std::uint32_t> hex4(std::string_view text, std::size_t at) {
    if (at + 4 > text.size())
        return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
            return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
}

// Page strings may hold a surrogate without its other half, which the page's JSON writer
// sends as an escape such as \ud800 and the reader refuses. Such a code unit becomes U+FFFD,
// as everywhere the web platform turns page text into Unicode; the escape has the same length.
// Gives nothing when the text has none.
std::optional<std::string> without_lone_surrogates(std::string_view text) {
    std::optional<std::string> mended;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '\\')
            continue;
        if (text[i + 1] != 'u') {
            ++i;
            continue;
        }
        const auto unit = hex4(text, i + 2);
        if (!unit) {
            ++i;
            continue;
        }
        std::size_t length = 6;
        bool lone = *unit >= 0xd800 && *unit <= 0xdfff;
        if (*unit <= 0xdbff && lone && text.substr(i + 6, 2) == "\\u") {
            const auto low = hex4(text, i + 8);
            if (low && *low >= 0xdc00 && *low <= 0xdfff) {
                lone = false;
                length = 12;
            }
        }
        if (lone) {
            if (!mended)
                mended.emplace(text);
            mended->replace(i, 6, "\\ufffd");
        }
        i += length - 1;
    }
    return mended;
}

Expected<TransportCall, std::string> parse(std::string_view text) {
    if (nests_too_deep(text))
        return refuse("the message nests deeper than " + std::to_string(max_nesting) + " levels");
    const auto mended = without_lone_surrogates(text);
    Json message = Json::parse(mended ? std::string_view(*mended) : text, nullptr,
                               /*allow_exceptions=*/false);
    if (message.is_discarded())
        return refuse("the message is not valid JSON");
    if (!message.is_object())
        return refuse("the message is not a JSON object");

    TransportCall call;
    auto command = string_field(message, wire::call_command);
    if (!command)
        return refuse(command.error());
    call.command = std::move(*command);
    auto callback = u32_field(message, wire::call_callback);
    if (!callback)
        return refuse(callback.error());
    call.callback = *callback;
    auto error = u32_field(message, wire::call_error);
    if (!error)
        return refuse(error.error());
    call.error = *error;
    auto key = string_field(message, wire::call_key);
    if (!key)
        return refuse(key.error());
    call.key = std::move(*key);
    auto headers = headers_field(message);
    if (!headers)
        return refuse(headers.error());
    call.headers = std::move(*headers);

    auto content_type = string_field(message, wire::call_content_type);
    if (!content_type)
        return refuse(content_type.error());
    auto body = field(message, wire::call_body);
    if (!body)
        return refuse(body.error());
    if (*content_type == wire::json_content_type) {
        call.body = std::move(message[wire::call_body]);
    } else if (*content_type == wire::bytes_content_type) {
        if (!(*body)->is_string())
            return refuse("the body of a bytes call is not a string");
        auto bytes = decode_base64((*body)->get_ref<const std::string&>());
        if (!bytes)
            return refuse("the body of a bytes call is not valid base64");
        call.body = std::move(*bytes);
    } else {
        return refuse("unknown content type \"" + *content_type + "\"");
    }
    return call;
}

} // namespace

Expected<TransportCall, std::string> parse_transport_message(std::string_view message) {
    // The reader and the containers report exhaustion by throwing; a message must never take
    // the shell down, so anything thrown becomes a refusal.
    try {
        return parse(message);
    } catch (const std::exception& failure) {
        return refuse(std::string("the message could not be read: ") + failure.what());
    }
}

} // namespace oriel
