#include "descriptor/access/origin.h"

#include "oriel/core/origin.h"

#include <algorithm>

namespace pelmarin {
namespace {

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_host_name_char(char c) {
    return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_';
}

// A host whose last label is a number is read as an IPv4 address by URL parsers, whatever the
// other labels are ("1.2.3.4", "0x7f.1", "example.1").
bool ends_in_number(std::string_view host) {
    if (!host.empty() && host.back() == '.') {
        host.remove_suffix(1);
    }
    const auto dot = host.rfind('.');
    const auto last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (last.empty()) {
        return false;
    }
    if (std::all_of(last.begin(), last.end(), is_digit)) {
        return true;
    }
    return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
           std::all_of(last.begin() + 2, last.end(), is_hex_digit);
}

// Digits only, below 65536; an empty text means "no port", as in "http://example.com:".
bool parse_port(std::string_view text, std::optional<std::uint16_t>& port) {
    if (text.empty()) {
        port.reset();
        return true;
    }
    std::uint32_t value = 0;
    for (const char c : text) {
        if (!is_digit(c)) {
            return false;
        }
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) {
            return false;
        }
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

} // namespace

std::string ascii_lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return result;
}

bool is_scheme_start(char c) {
    return is_alpha(c);
}
bool is_scheme_char(char c) {
    return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
}

std::optional<Origin> parse_origin(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_scheme_start(text[0]) ||
        !std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon),
                     is_scheme_char)) {
        return std::nullopt;
    }
    Origin origin;
    origin.scheme = ascii_lower(text.substr(0, colon));

    auto rest = text.substr(colon + 1);
    if (rest.substr(0, 2) != "//") {
        return std::nullopt;
    }
    rest.remove_prefix(2);
    const auto authority = rest.substr(0, rest.find_first_of("/?#"));

    std::string_view host;
    std::string_view port_text;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos || close == 1) {
            return std::nullopt;
        }
        const auto inside = authority.substr(1, close - 1);
        if (!std::all_of(inside.begin(), inside.end(),
                         [](char c) { return is_hex_digit(c) || c == ':' || c == '.'; })) {
            return std::nullopt;
        }
        host = authority.substr(0, close + 1);
        const auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                return std::nullopt;
            }
            port_text = after.substr(1);
        }
        origin.host_kind = HostKind::ipv6;
    } else {
        const auto port_colon = authority.find(':');
        host = authority.substr(0, port_colon);
        if (port_colon != std::string_view::npos) {
            port_text = authority.substr(port_colon + 1);
        }
        // User information ("user@host") has no place in an origin; reading it as part of the
        // host would let "oriel://localhost@elsewhere" look like the own origin.
        if (host.empty() || !std::all_of(host.begin(), host.end(), is_host_name_char)) {
            return std::nullopt;
        }
        origin.host_kind = ends_in_number(host) ? HostKind::ipv4 : HostKind::name;
    }
    origin.host = ascii_lower(host);

    if (!parse_port(port_text, origin.port)) {
        return std::nullopt;
    }
    if (origin.port && origin.port == oriel::default_port(origin.scheme)) {
        origin.port.reset();
    }
    return origin;
}

} // namespace pelmarin
