#pragma once

#include "descriptor/access/origin.h"
#include "oriel/core/expected.h"

#include <string>
#include <string_view>

namespace pelmarin {

// A pattern of page origins to which a grant applies, written "scheme://host[:port]". Each
// of the three parts is matched on its own, so a "*" never reaches from the host into the
// port; the syntax is described in host/capabilities/README.md.
struct RemotePattern {
    // Lower case, with "*" wildcards.
    std::string scheme;
    std::string host;
    // Empty when the pattern names no port (or the scheme's default one): it then accepts
    // only origins without a port.
    std::string port;
};

oriel::Expected<RemotePattern> parse_remote_pattern(std::string_view text);

bool remote_pattern_matches(const RemotePattern& pattern, const Origin& origin);

// Whether the page origin `origin` is accepted by the pattern written as `pattern`. A pattern
// or an origin that does not parse matches nothing.
bool remote_pattern_matches(std::string_view pattern, std::string_view origin);

} // namespace pelmarin
