// Origins as the engine reports them for calling pages, and the remote address patterns of the
// grants, from anywhere. Input: a pattern, a NUL byte, an origin. The readers must accept only
// canonical forms that read back to themselves, and the own origin must never be granted to
// something that is not it.
#include "descriptor/access/access_table.h"
#include "descriptor/access/glob.h"
#include "descriptor/access/origin.h"
#include "descriptor/access/remote_pattern.h"
#include "oriel/core/origin.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace pelmarin;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

bool has_upper(std::string_view text) {
    return text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string_view::npos;
}

std::string written(const Origin& origin) {
    return origin.scheme + "://" + origin.host +
           (origin.port ? ":" + std::to_string(*origin.port) : std::string());
}

bool same(const Origin& a, const Origin& b) {
    return a.scheme == b.scheme && a.host == b.host && a.host_kind == b.host_kind &&
           a.port == b.port;
}

void check_origin(std::string_view text) {
    const auto origin = parse_origin(text);
    if (origin) {
        check(!origin->scheme.empty() && !origin->host.empty());
        check(!has_upper(origin->scheme) && !has_upper(origin->host));
        check(!origin->port || origin->port != oriel::default_port(origin->scheme));
        check(origin->host.find_first_of("@/?#\\%") == std::string::npos);
        // The canonical form is an origin that reads back to the same parts.
        const auto again = parse_origin(written(*origin));
        check(again && same(*again, *origin));
        // Every origin matches the pattern that names it exactly, and the widest pattern.
        check(remote_pattern_matches(written(*origin), written(*origin)));
        check(remote_pattern_matches("*://*:*", text));
    }

    static const AccessTable scheme_table({}, OwnOriginForm::custom_scheme);
    static const AccessTable subdomain_table({}, OwnOriginForm::localhost_subdomain);
    for (const AccessTable* table : {&scheme_table, &subdomain_table}) {
        const auto call_origin = table->classify_origin(text);
        if (!call_origin.is_local()) {
            check(call_origin.origin == text);
            continue;
        }
        // Local only for an origin of the shell's own scheme, or the own host over http(s)
        // on its default port, however the page's address spells it, and never for an address
        // that names a user.
        const auto judged = parse_origin(oriel::document_origin(text));
        check(judged && judged->host_kind == HostKind::name);
        if (table == &scheme_table) {
            check(judged->scheme == own_scheme_name);
        } else {
            check((judged->scheme == "http" || judged->scheme == "https") && !judged->port);
            check(judged->host == "oriel.localhost");
        }
    }
}

void check_pattern(std::string_view text, std::string_view origin_text) {
    const auto pattern = parse_remote_pattern(text);
    if (!pattern) {
        check(pattern.error().message.starts_with("remote address pattern \""));
        check(!remote_pattern_matches(text, origin_text));
        return;
    }
    check(!has_upper(pattern->scheme) && !has_upper(pattern->host));
    check(pattern->host.find_first_of("@/?#\\") == std::string::npos);
    const std::string canonical = pattern->scheme + "://" + pattern->host +
                                  (pattern->port.empty() ? "" : ":" + pattern->port);
    const auto again = parse_remote_pattern(canonical);
    check(again && again->scheme == pattern->scheme && again->host == pattern->host &&
          again->port == pattern->port);
    // Matching depends on the origin's parts only, not on how it was written.
    if (const auto origin = parse_origin(origin_text)) {
        check(remote_pattern_matches(*pattern, *origin) ==
              remote_pattern_matches(text, written(*origin)));
    } else {
        check(!remote_pattern_matches(text, origin_text));
    }
}

void check_glob(std::string_view pattern, std::string_view text) {
    const bool sensitive = glob_matches(pattern, text);
    const bool insensitive = glob_matches(pattern, text, LetterCase::ascii_insensitive);
    check(!sensitive || insensitive);
    check(insensitive == glob_matches(ascii_lower(pattern), ascii_lower(text)));
    check(glob_matches("*", text));
    // A "*" can stand for itself, so every pattern matches its own text.
    check(glob_matches(pattern, pattern));
    if (pattern.find('*') == std::string_view::npos)
        check(sensitive == (pattern == text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view pattern = input.substr(0, split);
    const std::string_view origin =
        split == std::string_view::npos ? input : input.substr(split + 1);

    check_origin(origin);
    check_pattern(pattern, origin);
    check_glob(pattern, origin);
    return 0;
}
