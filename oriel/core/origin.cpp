#include "oriel/core/origin.h"

#include "oriel/core/percent_decode.h"

#include <array>
#include <utility>
#include <vector>

namespace oriel {

namespace {

constexpr std::string_view opaque_origin = "null";

bool is_ascii_alpha(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char32_t c) {
    return c >= '0' && c <= '9';
}
int hex_value(char32_t c) {
    if (is_ascii_digit(c))
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    return -1;
}
char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

bool is_special(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
           scheme == "ftp";
}

// Schemes whose documents have an opaque origin whatever follows the colon: "file:" (the URL
// standard leaves its origin to the engine, and engines make it opaque), and the schemes of
// documents that have no address of their own.
bool is_always_opaque(std::string_view scheme) {
    return scheme == "file" || scheme == "data" || scheme == "about" || scheme == "javascript";
}

// Characters that no host may hold; a host name may hold no "%" either once its escapes are
// decoded, nor any control character.
bool is_forbidden_in_host(char32_t c) {
    switch (c) {
    case 0:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
        return true;
    default:
        return false;
    }
}
bool is_forbidden_in_domain(char32_t c) {
    return is_forbidden_in_host(c) || c < 0x20 || c == '%' || c == 0x7F;
}

// The address as URL parsers read it: without the control characters and spaces around it,
// and without the tabs and line breaks within it.
std::string cleaned(std::string_view address) {
    while (!address.empty() && static_cast<unsigned char>(address.front()) <= 0x20)
        address.remove_prefix(1);
    while (!address.empty() && static_cast<unsigned char>(address.back()) <= 0x20)
        address.remove_suffix(1);
    std::string out;
    out.reserve(address.size());
    for (const char c : address)
        if (c != '\t' && c != '\n' && c != '\r')
            out += c;
    return out;
}

// The code points of UTF-8 text; nothing for text that is not UTF-8, since the replacement
// character that a decoder would put in is not allowed in a host name either.
std::optional<std::u32string> decode_utf8(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t c = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
            least = 0x10000;
        } else {
            return std::nullopt;
        }
        if (i + length > text.size())
            return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return std::nullopt;
        out += c;
        i += length;
    }
    return out;
}

// The mapping step of IDNA processing for the characters that host names in practice use:
// ASCII and full-width letters to lower-case ASCII, the ideographic full stops to ".", the
// upper-case letters of Latin-1, Latin Extended-A, Greek and Cyrillic to their lower-case
// forms, and the invisible characters that IDNA ignores to nothing. Other characters stay as
// they are, unnormalised; a host that the engine maps further then has another origin here
// than in the engine, but never one written in ASCII, so never the application's own.
// Nothing for a character that IDNA disallows among these.
bool map_for_idna(char32_t c, std::u32string& out) {
    if (c >= 0xFF01 && c <= 0xFF5E)
        c -= 0xFEE0;
    if (c >= 'A' && c <= 'Z') {
        out += c - 'A' + 'a';
    } else if (c < 0x80) {
        out += c;
    } else if (c == 0x3002 || c == 0xFF0E || c == 0xFF61) {
        out += '.';
    } else if (c == 0x00AD || c == 0x034F || c == 0x200B || c == 0x2060 || c == 0xFEFF ||
               (c >= 0xFE00 && c <= 0xFE0F)) {
        // Ignored.
    } else if ((c >= 0x80 && c <= 0x9F) || c == 0xFFFD) {
        return false;
    } else if (c >= 0xC0 && c <= 0xDE && c != 0xD7) {
        out += c + 0x20;
    } else if (c == 0x0130) {
        out += U"i\u0307";
    } else if (c == 0x0178) {
        out += 0xFF;
    } else if (c == 0x017F) {
        out += 's';
    } else if ((c >= 0x0100 && c <= 0x0131) || (c >= 0x0134 && c <= 0x0137) ||
               (c >= 0x014A && c <= 0x0177)) {
        // Pairs of upper and lower case, the upper one even. (The ligatures and letters with
        // a middle dot in between map to two letters, and are left as they are.)
        out += c % 2 == 0 ? c + 1 : c;
    } else if ((c >= 0x0139 && c <= 0x013E) || (c >= 0x0141 && c <= 0x0148) ||
               (c >= 0x0179 && c <= 0x017E)) {
        // The same, the upper one odd.
        out += c % 2 == 1 ? c + 1 : c;
    } else if (c >= 0x0391 && c <= 0x03A9 && c != 0x03A2) {
        out += c + 0x20;
    } else if (c >= 0x0410 && c <= 0x042F) {
        out += c + 0x20;
    } else if (c >= 0x0400 && c <= 0x040F) {
        out += c + 0x50;
    } else {
        out += c;
    }
    return true;
}

// Punycode (RFC 3492) of one label; nothing when the label is too long to encode.
std::optional<std::string> punycode(const std::u32string& label) {
    constexpr std::uint64_t base = 36, t_min = 1, t_max = 26, skew = 38, damp = 700;
    constexpr std::uint64_t most = 0xFFFFFFFF;
    const auto digit = [](std::uint64_t d) {
        return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
    };
    const auto adapt = [&](std::uint64_t delta, std::uint64_t points, bool first) {
        delta = first ? delta / damp : delta / 2;
        delta += delta / points;
        std::uint64_t k = 0;
        while (delta > ((base - t_min) * t_max) / 2) {
            delta /= base - t_min;
            k += base;
        }
        return k + (base - t_min + 1) * delta / (delta + skew);
    };

    std::string out;
    for (const char32_t c : label)
        if (c < 0x80)
            out += static_cast<char>(c);
    const std::uint64_t basic = out.size();
    if (basic > 0)
        out += '-';
    std::uint64_t n = 0x80, delta = 0, bias = 72, handled = basic;
    while (handled < label.size()) {
        std::uint64_t next = most;
        for (const char32_t c : label)
            if (c >= n && c < next)
                next = c;
        delta += (next - n) * (handled + 1);
        if (delta > most)
            return std::nullopt;
        n = next;
        for (const char32_t c : label) {
            if (c < n && ++delta > most)
                return std::nullopt;
            if (c != n)
                continue;
            std::uint64_t q = delta;
            for (std::uint64_t k = base;; k += base) {
                const std::uint64_t t = k <= bias ? t_min : k >= bias + t_max ? t_max : k - bias;
                if (q < t)
                    break;
                out += digit(t + (q - t) % (base - t));
                q = (q - t) / (base - t);
            }
            out += digit(q);
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return out;
}

// A host name in the ASCII form of IDNA: mapped, and each label with characters beyond ASCII
// written "xn--" and its Punycode.
std::optional<std::string> domain_to_ascii(std::string_view bytes) {
    const auto decoded = decode_utf8(bytes);
    if (!decoded)
        return std::nullopt;
    std::u32string mapped;
    for (const char32_t c : *decoded)
        if (!map_for_idna(c, mapped))
            return std::nullopt;

    std::string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = mapped.find(U'.', start);
        const std::u32string label =
            mapped.substr(start, end == std::u32string::npos ? end : end - start);
        bool ascii = true;
        for (const char32_t c : label) {
            if (is_forbidden_in_domain(c))
                return std::nullopt;
            ascii = ascii && c < 0x80;
        }
        if (ascii) {
            for (const char32_t c : label)
                out += static_cast<char>(c);
        } else {
            // A label that already claims to be in the ASCII form must be in it.
            if (label.starts_with(U"xn--"))
                return std::nullopt;
            const auto encoded = punycode(label);
            if (!encoded)
                return std::nullopt;
            out += "xn--" + *encoded;
        }
        if (end == std::u32string::npos)
            break;
        out += '.';
        start = end + 1;
    }
    return out;
}

// One part of an IPv4 address as URL parsers read it: decimal, octal after a leading "0", or
// hexadecimal after "0x". Values past 32 bits are all the same here: too large.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    int radix = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        radix = 16;
        text.remove_prefix(2);
    } else if (text.size() >= 2 && text[0] == '0') {
        radix = 8;
        text.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        const int d = hex_value(c);
        if (d < 0 || d >= radix)
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
        if (value > 0xFFFFFFFFull)
            value = 0x100000000ull;
    }
    return value;
}

std::vector<std::string_view> split_labels(std::string_view host) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dot = host.find('.', start);
        parts.push_back(host.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

// Whether URL parsers read `host` as an IPv4 address: when its last label, a final empty one
// aside, is a number ("1.2.3.4", "0x7f.1", "example.1").
bool ends_in_number(std::string_view host) {
    auto parts = split_labels(host);
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (last.empty())
        return false;
    bool digits = true;
    for (const char c : last)
        digits = digits && is_ascii_digit(static_cast<unsigned char>(c));
    return digits || parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
    auto parts = split_labels(host);
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    if (parts.size() > 4)
        return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (const std::string_view part : parts) {
        const auto number = parse_ipv4_number(part);
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255)
            return std::nullopt;
    const std::uint64_t last = numbers.back();
    if (last >= (1ull << (8 * (5 - numbers.size()))))
        return std::nullopt;
    std::uint64_t address = last;
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift > 0)
            out += '.';
    }
    return out;
}

// The text between an IPv6 host's brackets, parsed and written in its canonical form: lower
// case, no leading zeros, and the first longest run of two or more zero pieces as "::".
std::optional<std::string> parse_ipv6(std::string_view text) {
    std::array<std::uint16_t, 8> pieces{};
    std::size_t index = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    const auto at = [&](std::size_t i) -> char32_t {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
    };
    if (at(p) == ':') {
        if (at(p + 1) != ':')
            return std::nullopt;
        p += 2;
        compress = ++index;
    }
    while (p < text.size()) {
        if (index == 8)
            return std::nullopt;
        if (at(p) == ':') {
            if (compress)
                return std::nullopt;
            ++p;
            compress = ++index;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && hex_value(at(p)) >= 0) {
            value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            // An IPv4 address as the last two pieces.
            if (length == 0 || index > 6)
                return std::nullopt;
            p -= length;
            int numbers_seen = 0;
            while (p < text.size()) {
                if (numbers_seen > 0) {
                    if (at(p) != '.' || numbers_seen >= 4)
                        return std::nullopt;
                    ++p;
                }
                if (!is_ascii_digit(at(p)))
                    return std::nullopt;
                std::optional<unsigned> number;
                while (is_ascii_digit(at(p))) {
                    const unsigned d = at(p) - '0';
                    if (number && *number == 0)
                        return std::nullopt;
                    number = number ? *number * 10 + d : d;
                    if (*number > 255)
                        return std::nullopt;
                    ++p;
                }
                pieces[index] = static_cast<std::uint16_t>(pieces[index] * 0x100 + *number);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++index;
            }
            if (numbers_seen != 4)
                return std::nullopt;
            break;
        }
        if (at(p) == ':') {
            ++p;
            if (p == text.size())
                return std::nullopt;
        } else if (p < text.size()) {
            return std::nullopt;
        }
        pieces[index++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        std::size_t swaps = index - *compress;
        for (std::size_t i = 7; i != 0 && swaps > 0; --i, --swaps)
            std::swap(pieces[i], pieces[*compress + swaps - 1]);
    } else if (index != 8) {
        return std::nullopt;
    }

    std::optional<std::size_t> longest_start;
    std::size_t longest = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t run = 0;
        while (i + run < 8 && pieces[i + run] == 0)
            ++run;
        if (run > longest) {
            longest = run;
            longest_start = i;
        }
        i += run == 0 ? 1 : run;
    }
    constexpr char hex[] = "0123456789abcdef";
    std::string out = "[";
    for (std::size_t i = 0; i < 8; ++i) {
        if (longest_start && i == *longest_start) {
            out += i == 0 ? "::" : ":";
            i += longest - 1;
            continue;
        }
        std::string piece;
        for (unsigned value = pieces[i]; value > 0 || piece.empty(); value /= 16)
            piece.insert(piece.begin(), hex[value % 16]);
        out += piece;
        if (i != 7)
            out += ':';
    }
    return out + "]";
}

// The host of an address of a scheme the URL standard does not know: kept as written, with
// the bytes outside printable ASCII escaped, in lower case like every host here.
std::optional<std::string> parse_opaque_host(std::string_view text) {
    constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (is_forbidden_in_host(byte))
            return std::nullopt;
        if (byte < 0x20 || byte > 0x7E) {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return ascii_lower(out);
}

std::optional<std::string> parse_host(std::string_view text, bool special) {
    if (text.starts_with('[')) {
        if (!text.ends_with(']') || text.size() < 2)
            return std::nullopt;
        return parse_ipv6(text.substr(1, text.size() - 2));
    }
    if (!special)
        return parse_opaque_host(text);
    auto domain = domain_to_ascii(percent_decode(text));
    if (!domain || domain->empty())
        return std::nullopt;
    if (ends_in_number(*domain))
        return parse_ipv4(*domain);
    return domain;
}

struct ParsedOrigin {
    std::string scheme;
    std::string host;
    std::optional<std::uint16_t> port;
    bool has_credentials = false;
};

// The parts of `address` that make its origin; nothing for an opaque origin.
std::optional<ParsedOrigin> parse_origin(std::string_view address, bool inside_blob = false) {
    const std::string text = cleaned(address);
    std::string_view rest = text;
    if (rest.empty() || !is_ascii_alpha(static_cast<unsigned char>(rest[0])))
        return std::nullopt;
    std::size_t colon = 1;
    while (colon < rest.size() && (is_ascii_alpha(static_cast<unsigned char>(rest[colon])) ||
                                   is_ascii_digit(static_cast<unsigned char>(rest[colon])) ||
                                   rest[colon] == '+' || rest[colon] == '-' || rest[colon] == '.'))
        ++colon;
    if (colon == rest.size() || rest[colon] != ':')
        return std::nullopt;
    ParsedOrigin origin;
    origin.scheme = ascii_lower(rest.substr(0, colon));
    rest.remove_prefix(colon + 1);

    if (origin.scheme == "blob")
        return inside_blob ? std::nullopt : parse_origin(rest, true);
    if (is_always_opaque(origin.scheme))
        return std::nullopt;

    const bool special = is_special(origin.scheme);
    std::string_view authority;
    if (special) {
        // Any number of slashes of either kind lead to the authority, none included.
        while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\'))
            rest.remove_prefix(1);
        authority = rest.substr(0, rest.find_first_of("/\\?#"));
    } else {
        if (!rest.starts_with("//"))
            return std::nullopt;
        rest.remove_prefix(2);
        authority = rest.substr(0, rest.find_first_of("/?#"));
    }

    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view user_info = authority.substr(0, at);
        const std::size_t separator = user_info.find(':');
        const bool has_user = separator != 0 && !user_info.empty();
        const bool has_password =
            separator != std::string_view::npos && separator + 1 < user_info.size();
        origin.has_credentials = has_user || has_password;
        authority.remove_prefix(at + 1);
        if (authority.empty())
            return std::nullopt;
    }

    std::size_t port_colon = std::string_view::npos;
    bool in_brackets = false;
    for (std::size_t i = 0; i < authority.size(); ++i) {
        if (authority[i] == '[')
            in_brackets = true;
        else if (authority[i] == ']')
            in_brackets = false;
        else if (authority[i] == ':' && !in_brackets) {
            port_colon = i;
            break;
        }
    }
    const std::string_view host_text = authority.substr(0, port_colon);
    if (host_text.empty())
        return std::nullopt;
    if (port_colon != std::string_view::npos) {
        const std::string_view port_text = authority.substr(port_colon + 1);
        std::uint32_t port = 0;
        for (const char c : port_text) {
            if (!is_ascii_digit(static_cast<unsigned char>(c)))
                return std::nullopt;
            port = port * 10 + static_cast<std::uint32_t>(c - '0');
            if (port > 65535)
                return std::nullopt;
        }
        if (!port_text.empty() && default_port(origin.scheme) != port)
            origin.port = static_cast<std::uint16_t>(port);
    }

    auto host = parse_host(host_text, special);
    if (!host)
        return std::nullopt;
    origin.host = std::move(*host);
    return origin;
}

std::string serialized(const ParsedOrigin& origin) {
    std::string out = origin.scheme + "://" + origin.host;
    if (origin.port)
        out += ":" + std::to_string(*origin.port);
    return out;
}

} // namespace

std::string origin_of(std::string_view address) {
    const auto origin = parse_origin(address);
    return origin ? serialized(*origin) : std::string(opaque_origin);
}

std::string document_origin(std::string_view address) {
    const auto origin = parse_origin(address);
    return origin && !origin->has_credentials ? serialized(*origin) : std::string(opaque_origin);
}

bool is_own_document(std::string_view address, std::string_view own_origin) {
    return own_origin != opaque_origin && document_origin(address) == own_origin;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return std::nullopt;
}

} // namespace oriel
