#include "descriptor/access/remote_pattern.h"

#include "descriptor/access/glob.h"
#include "oriel/core/origin.h"

#include <algorithm>

namespace pelmarin {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_host_pattern_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '-' ||
           c == '.' || c == '_' || c == '*';
}

bool is_ipv6_pattern_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
           c == '.' || c == '*';
}

oriel::Unexpected<oriel::Error> invalid(std::string_view text, std::string_view reason) {
    return oriel::fail("remote address pattern \"" + std::string(text) + "\" " +
                       std::string(reason));
}

} // namespace

oriel::Expected<RemotePattern> parse_remote_pattern(std::string_view text) {
    const auto separator = text.find("://");
    if (separator == std::string_view::npos) {
        return invalid(text, "must have the form scheme://host[:port]");
    }
    const auto scheme = text.substr(0, separator);
    if (scheme.empty() || !std::all_of(scheme.begin(), scheme.end(),
                                       [](char c) { return is_scheme_char(c) || c == '*'; })) {
        return invalid(text, "has no valid scheme before \"://\"");
    }
    const auto authority = text.substr(separator + 3);
    if (authority.find_first_of("/?#\\") != std::string_view::npos) {
        return invalid(text, "has a path; it matches page origins, scheme://host[:port]");
    }
    if (authority.find('@') != std::string_view::npos) {
        return invalid(text, "has user information, which page origins never carry");
    }

    std::string_view host;
    std::string_view port;
    bool has_port = false;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos || close == 1) {
            return invalid(text, "has an unclosed or empty IPv6 address");
        }
        const auto inside = authority.substr(1, close - 1);
        if (!std::all_of(inside.begin(), inside.end(), is_ipv6_pattern_char)) {
            return invalid(text, "has an invalid IPv6 address");
        }
        host = authority.substr(0, close + 1);
        const auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                return invalid(text, "has text after its IPv6 address");
            }
            port = after.substr(1);
            has_port = true;
        }
    } else {
        const auto colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            port = authority.substr(colon + 1);
            has_port = true;
        }
        if (host.empty()) {
            return invalid(text, "has no host");
        }
        if (!std::all_of(host.begin(), host.end(), is_host_pattern_char)) {
            return invalid(text, "has characters in its host other than letters, digits, \"-\", "
                                 "\".\", \"_\" and \"*\"");
        }
    }

    RemotePattern pattern{ascii_lower(scheme), ascii_lower(host), {}};
    if (has_port) {
        if (port.empty() || !std::all_of(port.begin(), port.end(),
                                         [](char c) { return is_digit(c) || c == '*'; })) {
            return invalid(text, "has a port that is neither digits nor \"*\"");
        }
        if (std::all_of(port.begin(), port.end(), is_digit)) {
            // Written the way parsed origins hold it: no leading zeros, no default port.
            std::uint32_t value = 0;
            for (const char c : port) {
                value = value * 10 + static_cast<std::uint32_t>(c - '0');
                if (value > 65535) {
                    return invalid(text, "has a port above 65535");
                }
            }
            if (oriel::default_port(pattern.scheme) != value) {
                pattern.port = std::to_string(value);
            }
        } else {
            pattern.port = std::string(port);
        }
    }
    return pattern;
}

bool remote_pattern_matches(const RemotePattern& pattern, const Origin& origin) {
    const auto port = origin.port ? std::to_string(*origin.port) : std::string();
    return glob_matches(pattern.scheme, origin.scheme) && glob_matches(pattern.host, origin.host) &&
           glob_matches(pattern.port, port);
}

bool remote_pattern_matches(std::string_view pattern, std::string_view origin) {
    const auto parsed_pattern = parse_remote_pattern(pattern);
    if (!parsed_pattern) {
        return false;
    }
    const auto parsed_origin = parse_origin(origin);
    return parsed_origin && remote_pattern_matches(*parsed_pattern, *parsed_origin);
}

} // namespace pelmarin
