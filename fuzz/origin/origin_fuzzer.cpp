// Addresses from anywhere, as pages and the engine write them, read for their origin. The
// origin is "null" or an origin in its one written form, which reads back to itself; the
// origin by which the shell judges a document is that origin or "null"; and a document is the
// application's own only at an address of the own origin.
#include "oriel/core/origin.h"
#include "oriel/core/own_origin.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// "scheme://host[:port]": printable ASCII without upper-case letters, nothing of a path, a
// user name or a query, and a port only when it is not the scheme's default one.
void check_written_form(const std::string& origin) {
    for (const char c : origin)
        check(c > ' ' && c < 0x7F && !(c >= 'A' && c <= 'Z'));
    const std::size_t separator = origin.find("://");
    check(separator != std::string::npos && separator > 0);
    const std::string_view scheme = std::string_view(origin).substr(0, separator);
    const std::string_view rest = std::string_view(origin).substr(separator + 3);
    check(rest.find_first_of("/\\?#@") == std::string_view::npos);
    std::size_t host_end = 0;
    if (rest.starts_with('[')) {
        host_end = rest.find(']');
        check(host_end != std::string_view::npos);
        ++host_end;
    } else {
        host_end = rest.find(':');
        if (host_end == std::string_view::npos)
            host_end = rest.size();
    }
    check(host_end > 0);
    const std::string_view port = rest.substr(host_end);
    if (port.empty())
        return;
    check(port.size() >= 2 && port[0] == ':' && (port[1] != '0' || port == ":0"));
    std::uint32_t value = 0;
    for (const char c : port.substr(1)) {
        check(is_digit(c));
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        check(value <= 65535);
    }
    check(oriel::default_port(scheme) != value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view address(reinterpret_cast<const char*>(data), size);
    const std::string origin = oriel::origin_of(address);
    const std::string judged = oriel::document_origin(address);
    check(judged == origin || judged == "null");
    for (const std::string_view own : {oriel::custom_scheme_own_origin, oriel::localhost_own_origin,
                                       oriel::secure_localhost_own_origin}) {
        if (oriel::is_own_document(address, own))
            check(judged == own && origin == own);
    }
    // A blob made from the address has its origin, if any.
    const std::string blob = oriel::origin_of("blob:" + std::string(address));
    check(blob == "null" || blob == origin);
    if (origin == "null")
        return 0;
    check_written_form(origin);
    check(oriel::origin_of(origin) == origin);
    check(oriel::document_origin(origin) == origin);
    return 0;
}
