// Decodes arguments from arbitrary bodies. The first byte picks the form: odd gives a raw
// bytes body of the rest, even reads the rest as the JSON body of a transport message, so
// that the decoder sees what the transport would hand it.
#include "oriel/core/arguments.h"
#include "oriel/core/transport.h"

#include <cstdlib>
#include <string>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

void decode(const oriel::InvokeBody& body, const std::string& key) {
    const oriel::Arguments arguments(body, "fuzz");
    const bool bytes = std::holds_alternative<oriel::Bytes>(body);
    const oriel::Json* member = nullptr;
    if (!bytes) {
        const auto& json = std::get<oriel::Json>(body);
        if (json.is_object() && json.contains(key))
            member = &json[key];
    }

    const auto text = arguments.required_string(key);
    check(text.has_value() == (member && member->is_string()));
    if (!text) {
        check(text.error().key == key && text.error().command == "fuzz");
        check(
            text.error().message().starts_with("invalid args `" + key + "` for command `fuzz`: "));
    }

    const auto optional = arguments.optional_string(key);
    check(optional.has_value() ==
          (!bytes && (!member || member->is_null() || member->is_string())));

    const auto value = arguments.required_value(key);
    check(value.has_value() == (member != nullptr));
    if (value)
        check(*value == *member);

    const auto list = arguments.required_string_list(key, "a sequence", "a string");
    if (list)
        check(member && member->is_array() && list->size() == member->size());

    if (member)
        check(!oriel::describe_json_value(*member).empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    if (data[0] & 1) {
        const oriel::InvokeBody body = oriel::Bytes(data + 1, data + size);
        decode(body, "name");
        return 0;
    }
    const std::string message =
        R"({"cmd":"fuzz","callback":1,"error":2,"key":"k","contentType":"application/json","body":)" +
        std::string(reinterpret_cast<const char*>(data + 1), size - 1) + "}";
    const auto call = oriel::parse_transport_message(message);
    if (!call)
        return 0;
    decode(call->body, "name");
    decode(call->body, "");
    if (const auto& json = std::get<oriel::Json>(call->body); json.is_object() && !json.empty())
        decode(call->body, json.begin().key());
    return 0;
}
