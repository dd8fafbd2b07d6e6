#pragma once

#include "oriel/core/expected.h"
#include "oriel/core/invoke.h"
#include "oriel/core/transport_envelope.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace oriel {

// One call as the page-side bridge script sends it: a single JSON text
//   {"cmd": string, "callback": u32, "error": u32, "key": string,
//    "headers": {name: string, ...},            (optional)
//    "contentType": "application/json" | "application/octet-stream",
//    "body": any JSON value | base64 text of the raw bytes}
// (the member names and content types are those of oriel/core/wire_names.h). The transport
// adds the caller's origin and labels, which never come from the page.
struct TransportCall {
    std::string command;
    std::uint32_t callback = 0;
    std::uint32_t error = 0;
    std::string key;
    HeaderList headers;
    InvokeBody body;
};

// Parses a transport message. A message that is not such an object, lacks a field, has a
// field of the wrong type or an unknown content type is refused with a plain-text reason.
Expected<TransportCall, std::string> parse_transport_message(std::string_view message);

} // namespace oriel
