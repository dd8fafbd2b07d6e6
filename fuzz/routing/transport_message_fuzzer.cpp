// Feeds arbitrary text to the transport message parser and the reader of its front. A message that
// it accepts is written out again in canonical form, which must read back to the same call.
#include "oriel/core/transport.h"

#include <cstdlib>
#include <string_view>

namespace {

std::string encode_base64(const oriel::Bytes& bytes) {
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t bits = 0;
        for (std::size_t j = 0; j < 3; ++j)
            bits = bits << 8 | (j < count ? bytes[i + j] : 0);
        for (std::size_t j = 0; j < 4; ++j)
            text += j <= count ? alphabet[(bits >> (18 - 6 * j)) & 63] : '=';
    }
    return text;
}

std::string write_message(const oriel::TransportCall& call) {
    oriel::Json headers = oriel::Json::object();
    for (const auto& [name, value] : call.headers)
        headers[name] = value;
    const bool bytes = std::holds_alternative<oriel::Bytes>(call.body);
    return oriel::Json{
        {"cmd", call.command},
        {"callback", call.callback},
        {"error", call.error},
        {"key", call.key},
        {"headers", headers},
        {"contentType", bytes ? "application/octet-stream" : "application/json"},
        {"body", bytes ? oriel::Json(encode_base64(std::get<oriel::Bytes>(call.body)))
                       : std::get<oriel::Json>(call.body)},
    }
        .dump();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The front of a message that cannot be parsed is read too; its key must be the text
    // between the quotes that follow "key":".
    if (const auto envelope = oriel::read_transport_envelope(text);
        envelope && text.find("\"key\":\"" + envelope->key + "\"") == std::string_view::npos)
        std::abort();
    const auto call = oriel::parse_transport_message(text);
    if (!call) {
        if (call.error().empty())
            std::abort();
        return 0;
    }
    const auto again = oriel::parse_transport_message(write_message(*call));
    if (!again || again->command != call->command || again->callback != call->callback ||
        again->error != call->error || again->key != call->key || again->headers != call->headers ||
        again->body != call->body)
        std::abort();
    return 0;
}
