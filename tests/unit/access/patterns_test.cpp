#include "descriptor/access/glob.h"
#include "descriptor/access/origin.h"
#include "descriptor/access/remote_pattern.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using pelmarin::LetterCase;

TEST(Glob, matches_label_patterns) {
    struct Case {
        std::string pattern;
        std::string text;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"main", "main", true},
        {"main", "Main", false},
        {"main", "main2", false},
        {"main", "mai", false},
        {"main", "", false},
        {"*", "", true},
        {"*", "anything", true},
        {"settings-*", "settings-", true},
        {"settings-*", "settings-audio", true},
        {"settings-*", "settings", false},
        {"*-panel", "left-panel", true},
        {"*-panel", "left-panel-2", false},
        {"a*b*c", "abc", true},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"a*b*c", "acb", false},
        {"**", "x", true},
        {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        // "?" and brackets carry no meaning.
        {"ma?n", "main", false},
        {"ma?n", "ma?n", true},
        {"[m]ain", "main", false},
    };
    for (const auto& [pattern, text, matches] : cases) {
        EXPECT_EQ(pelmarin::glob_matches(pattern, text), matches) << pattern << " / " << text;
    }
    EXPECT_TRUE(
        pelmarin::glob_matches("*.Example.COM", "app.example.com", LetterCase::ascii_insensitive));
}

TEST(ParseOrigin, takes_an_origin_apart) {
    struct Case {
        std::string text;
        std::string scheme;
        std::string host;
        pelmarin::HostKind kind;
        std::optional<std::uint16_t> port;
    };
    using pelmarin::HostKind;
    const std::vector<Case> cases = {
        {"oriel://localhost", "oriel", "localhost", HostKind::name, std::nullopt},
        {"HTTP://Example.COM:8080/path?q#f", "http", "example.com", HostKind::name, 8080},
        {"http://example.com:80", "http", "example.com", HostKind::name, std::nullopt},
        {"https://example.com:443", "https", "example.com", HostKind::name, std::nullopt},
        {"https://example.com:80", "https", "example.com", HostKind::name, 80},
        {"http://example.com:", "http", "example.com", HostKind::name, std::nullopt},
        {"http://example.com:03000", "http", "example.com", HostKind::name, 3000},
        {"oriel://localhost:80", "oriel", "localhost", HostKind::name, 80},
        {"http://127.0.0.1:3000", "http", "127.0.0.1", HostKind::ipv4, 3000},
        {"http://0x7f000001", "http", "0x7f000001", HostKind::ipv4, std::nullopt},
        {"http://example.1.", "http", "example.1.", HostKind::ipv4, std::nullopt},
        {"http://1.example", "http", "1.example", HostKind::name, std::nullopt},
        {"http://[::1]:8080", "http", "[::1]", HostKind::ipv6, 8080},
        {"http://[FE80::1]", "http", "[fe80::1]", HostKind::ipv6, std::nullopt},
        {"web+app://host_name", "web+app", "host_name", HostKind::name, std::nullopt},
    };
    for (const auto& [text, scheme, host, kind, port] : cases) {
        const auto origin = pelmarin::parse_origin(text);
        ASSERT_TRUE(origin.has_value()) << text;
        EXPECT_EQ(origin->scheme, scheme) << text;
        EXPECT_EQ(origin->host, host) << text;
        EXPECT_EQ(origin->host_kind, kind) << text;
        EXPECT_EQ(origin->port, port) << text;
    }
}

TEST(ParseOrigin, refuses_what_is_no_hierarchical_origin) {
    const std::vector<std::string> texts = {
        "",
        "null",
        "localhost",
        "://localhost",
        "1http://localhost",
        "ht tp://localhost",
        "data:text/html,hi",
        "about:blank",
        "http:example.com",
        "http:/example.com",
        "http://",
        "http:///path",
        "http://:3000",
        "http://user@example.com",
        "http://user:secret@example.com",
        "http://example.com:65536",
        "http://example.com:99999999999999999999",
        "http://example.com:-1",
        "http://example.com:80x",
        "http://example.com:8:8",
        "http://exa mple.com",
        "http://exa%6dple.com",
        "http://bücher.example",
        "http://example.com\\path",
        "http://[::1",
        "http://[]",
        "http://[::1]x",
        "http://[::g]",
        std::string("http://example.com\0.evil", 25),
    };
    for (const auto& text : texts) {
        EXPECT_FALSE(pelmarin::parse_origin(text).has_value()) << text;
    }
}

TEST(RemotePattern, matches_page_origins) {
    struct Case {
        std::string pattern;
        std::string origin;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"http://localhost:3000", "http://localhost:3000", true},
        {"http://localhost:3000", "HTTP://LOCALHOST:3000", true},
        {"http://localhost:3000", "http://localhost:3000/app/page?x#y", true},
        {"http://localhost:3000", "http://localhost:3001", false},
        {"http://localhost:3000", "http://localhost", false},
        {"http://localhost:3000", "https://localhost:3000", false},
        {"http://localhost:3000", "http://127.0.0.1:3000", false},
        {"http://localhost", "http://localhost", true},
        {"http://localhost", "http://localhost:80", true},
        {"http://localhost", "http://localhost:3000", false},
        {"http://localhost:80", "http://localhost", true},
        {"https://example.com:443", "https://example.com", true},
        {"https://example.com:0443", "https://example.com", true},
        {"http://localhost:*", "http://localhost", true},
        {"http://localhost:*", "http://localhost:3000", true},
        {"http://localhost:30*", "http://localhost:3000", true},
        {"http://localhost:30*", "http://localhost:4000", false},
        {"https://*.example.com", "https://app.example.com", true},
        {"https://*.example.com", "https://a.b.example.com", true},
        {"https://*.example.com", "https://example.com", false},
        {"https://*.example.com", "https://evilexample.com", false},
        {"https://*.example.com", "https://app.example.com.evil.net", false},
        {"https://*.example.com", "https://app.example.com:8443", false},
        {"https://*.example.com", "http://app.example.com", false},
        {"https://*.Example.COM", "https://app.example.com", true},
        // The host's "*" stays in the host: it cannot take in the port.
        {"http://localhost*", "http://localhost:3000", false},
        {"http://localhost*", "http://localhost.example.com", true},
        {"*://example.com", "http://example.com", true},
        {"*://example.com", "https://example.com", true},
        {"*://example.com", "oriel://example.com", true},
        {"http://[::1]:3000", "http://[::1]:3000", true},
        {"http://127.0.0.1:*", "http://127.0.0.1:5173", true},
        // Nothing that fails to parse is accepted, whatever the pattern.
        {"*://*:*", "null", false},
        {"*://*:*", "http://user@example.com", false},
        {"*://*:*", "http://example.com", true},
        // A pattern that fails to parse accepts nothing.
        {"http://example.com/", "http://example.com", false},
    };
    for (const auto& [pattern, origin, matches] : cases) {
        EXPECT_EQ(pelmarin::remote_pattern_matches(pattern, origin), matches)
            << pattern << " / " << origin;
    }
}

TEST(RemotePattern, refuses_malformed_patterns_with_a_reason) {
    struct Case {
        std::string pattern;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"", "must have the form scheme://host[:port]"},
        {"localhost:3000", "must have the form scheme://host[:port]"},
        {"://localhost", "has no valid scheme"},
        {"ht tp://localhost", "has no valid scheme"},
        {"http://", "has no host"},
        {"http://:3000", "has no host"},
        {"http://localhost:3000/", "has a path"},
        {"https://example.com/app/*", "has a path"},
        {"https://example.com?x", "has a path"},
        {"https://example.com#x", "has a path"},
        {"https://user@example.com", "has user information"},
        {"http://localhost:", "has a port that is neither digits nor \"*\""},
        {"http://localhost:abc", "has a port that is neither digits nor \"*\""},
        {"http://localhost:3000:1", "has a port that is neither digits nor \"*\""},
        {"http://localhost:70000", "has a port above 65535"},
        {"http://exa mple.com", "has characters in its host"},
        {"http://exa%6dple.com", "has characters in its host"},
        {"http://[::1", "has an unclosed or empty IPv6 address"},
        {"http://[::1]3000", "has text after its IPv6 address"},
        {"http://[::g]", "has an invalid IPv6 address"},
    };
    for (const auto& [pattern, reason] : cases) {
        const auto parsed = pelmarin::parse_remote_pattern(pattern);
        ASSERT_FALSE(parsed.has_value()) << pattern;
        EXPECT_NE(parsed.error().message.find("\"" + pattern + "\""), std::string::npos)
            << parsed.error().message;
        EXPECT_NE(parsed.error().message.find(reason), std::string::npos)
            << pattern << ": " << parsed.error().message;
    }
}

} // namespace
