#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmarin {

enum class HostKind { name, ipv4, ipv6 };

// A page origin taken apart: "scheme://host[:port]", with the scheme and host in lower case.
struct Origin {
    std::string scheme;
    // An IPv6 address keeps its brackets, as origins write it.
    std::string host;
    HostKind host_kind = HostKind::name;
    // Absent when the origin names no port or names the scheme's default port, so that
    // "http://example.com:80" and "http://example.com" compare equal.
    std::optional<std::uint16_t> port;
};

// Reads an origin as the engine reports it for a calling page. A path, query or fragment after
// the host is ignored. Gives nothing for anything that is not a plain hierarchical origin:
// opaque origins such as "null", a missing host, user information, a port that is not a
// number below 65536, or a host with characters outside letters, digits, "-", "." and "_"
// (a percent escape, say), since origins from the engine never carry those.
std::optional<Origin> parse_origin(std::string_view text);

// `text` with its ASCII letters in lower case, the form in which schemes and host names compare;
// other bytes stay as they are.
std::string ascii_lower(std::string_view text);

// Whether `c` may start a scheme name, and may continue one.
bool is_scheme_start(char c);
bool is_scheme_char(char c);

} // namespace pelmarin
