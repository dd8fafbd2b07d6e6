#include "oriel/core/origin.h"
#include "oriel/core/own_origin.h"
#include "support/case_name.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using oriel::custom_scheme_own_origin;
using oriel::localhost_own_origin;
using oriel::secure_localhost_own_origin;

struct OriginCase {
    std::string address;
    std::string origin;
};

class OriginOf : public testing::TestWithParam<OriginCase> {};

TEST_P(OriginOf, serializes_as_the_url_standard_does) {
    const OriginCase& c = GetParam();
    EXPECT_EQ(oriel::origin_of(c.address), c.origin);
    // An origin is an address of itself.
    EXPECT_EQ(oriel::origin_of(c.origin), c.origin);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OriginOf,
    testing::Values(
        // Scheme and host in lower case, the scheme's default port left out.
        OriginCase{"HTTP://Example.COM:80", "http://example.com"},
        OriginCase{"https://example.com:443/a?b#c", "https://example.com"},
        OriginCase{"https://example.com:80", "https://example.com:80"},
        OriginCase{"http://example.com:443", "http://example.com:443"},
        OriginCase{"ws://example.com:80", "ws://example.com"},
        OriginCase{"wss://example.com:443", "wss://example.com"},
        OriginCase{"ftp://example.com:21", "ftp://example.com"},
        OriginCase{"http://example.com:", "http://example.com"},
        OriginCase{"http://example.com:0080", "http://example.com"},
        OriginCase{"http://example.com:65535", "http://example.com:65535"},
        OriginCase{"http://example.com:65536", "null"}, OriginCase{"http://example.com:8o", "null"},
        OriginCase{"http://example.com?x", "http://example.com"},
        OriginCase{"http://example.com#x", "http://example.com"},
        OriginCase{"http://example.com./", "http://example.com."},
        // The scheme of the shell's own pages, which has no default port.
        OriginCase{"oriel://localhost/index.html", "oriel://localhost"},
        OriginCase{"ORIEL://LocalHost", "oriel://localhost"},
        OriginCase{"oriel://localhost:80", "oriel://localhost:80"},
        OriginCase{"oriel://localhost.", "oriel://localhost."},
        // A blob has the origin of the address inside it.
        OriginCase{"blob:https://x/9d6a", "https://x"}, OriginCase{"blob:https://x", "https://x"},
        OriginCase{"BLOB:HTTPS://X:443/9d6a", "https://x"},
        OriginCase{"blob:oriel://localhost/9d6a", "oriel://localhost"},
        OriginCase{"blob:blob:https://x/9d6a", "null"}, OriginCase{"blob:null/9d6a", "null"},
        OriginCase{"blob:", "null"},
        // Opaque origins.
        OriginCase{"data:text/html,<p>hi", "null"}, OriginCase{"data://example.com/", "null"},
        OriginCase{"about:blank", "null"}, OriginCase{"javascript:alert(1)", "null"},
        OriginCase{"javascript://example.com/%0Aalert(1)", "null"},
        OriginCase{"file:///etc/passwd", "null"}, OriginCase{"file://server/share", "null"},
        OriginCase{"mailto:someone@example.com", "null"}, OriginCase{"oriel:localhost", "null"},
        OriginCase{"oriel://", "null"}, OriginCase{"oriel://:80", "null"},
        // No address.
        OriginCase{"", "null"}, OriginCase{"null", "null"}, OriginCase{"/index.html", "null"},
        OriginCase{"://example.com", "null"}, OriginCase{"1http://example.com", "null"},
        OriginCase{"http://", "null"}, OriginCase{"http://user@/", "null"},
        OriginCase{"http://exa mple.com", "null"}, OriginCase{"http://a%zz.com", "null"},
        OriginCase{"http://ex%00ample.com", "null"}, OriginCase{"http://a<b.com", "null"},
        // A user name and password are no part of the origin.
        OriginCase{"http://user:pass@Example.com/", "http://example.com"},
        OriginCase{"http://a@b@example.com", "http://example.com"},
        OriginCase{"oriel://localhost@example.com", "oriel://example.com"},
        // Only the web's schemes take "\" for "/" and need no slashes before the host.
        OriginCase{"http://example.com\\@elsewhere.com/", "http://example.com"},
        OriginCase{"oriel://localhost\\@example.com", "oriel://example.com"},
        OriginCase{"http:example.com/a", "http://example.com"},
        OriginCase{"http:\\\\example.com\\a", "http://example.com"},
        OriginCase{"https:///example.com", "https://example.com"},
        // What a URL parser drops before it reads the address.
        OriginCase{" \x01http://example.com/ ", "http://example.com"},
        OriginCase{"ht\ttp://exa\nmple.com\r", "http://example.com"},
        // The host of a web address is read with its escapes decoded; another scheme's host
        // stays as written.
        OriginCase{"http://%6Friel.localhost/", "http://oriel.localhost"},
        OriginCase{"http://EX%41MPLE.com", "http://example.com"},
        OriginCase{"http://b%C3%BCcher.example", "http://xn--bcher-kva.example"},
        OriginCase{"http://%ff.example", "null"},
        OriginCase{"oriel://local%68ost", "oriel://local%68ost"},
        OriginCase{"oriel://b\xC3\xBC", "oriel://b%c3%bc"},
        // IPv4 addresses in every form that URL parsers read.
        OriginCase{"http://127.0.0.1:3000", "http://127.0.0.1:3000"},
        OriginCase{"http://0x7f.1", "http://127.0.0.1"},
        OriginCase{"http://2130706433/", "http://127.0.0.1"},
        OriginCase{"http://0177.0.0.1", "http://127.0.0.1"},
        OriginCase{"http://127.0.0.1.", "http://127.0.0.1"},
        OriginCase{"http://0x", "http://0.0.0.0"}, OriginCase{"http://256.0.0.1", "null"},
        OriginCase{"http://1.2.3.4.5", "null"}, OriginCase{"http://example.1", "null"},
        OriginCase{"http://09.1", "null"}, OriginCase{"http://4294967296", "null"},
        OriginCase{"http://0x100000000", "null"}, OriginCase{"oriel://0x7f.1", "oriel://0x7f.1"},
        // IPv6 addresses, compressed and in lower case.
        OriginCase{"http://[::1]:8080/", "http://[::1]:8080"},
        OriginCase{"http://[0:0:0:0:0:0:0:1]", "http://[::1]"},
        OriginCase{"http://[2001:DB8:0:0:1:0:0:1]", "http://[2001:db8::1:0:0:1]"},
        OriginCase{"http://[1:0:0:2:0:0:0:3]", "http://[1:0:0:2::3]"},
        OriginCase{"http://[0:0:1:0:0:1:0:0]", "http://[::1:0:0:1:0:0]"},
        OriginCase{"http://[1:2:3:4:5:6:0:8]", "http://[1:2:3:4:5:6:0:8]"},
        OriginCase{"http://[0001:0002::]", "http://[1:2::]"},
        OriginCase{"http://[::]", "http://[::]"},
        OriginCase{"http://[::ffff:192.168.0.1]", "http://[::ffff:c0a8:1]"},
        OriginCase{"oriel://[0::1]", "oriel://[::1]"}, OriginCase{"http://[::1", "null"},
        OriginCase{"http://[::1]x", "null"}, OriginCase{"http://[1::2::3]", "null"},
        OriginCase{"http://[1:2:3:4:5:6:7:8:9]", "null"},
        OriginCase{"http://[1:2:3:4:5:6:7]", "null"}, OriginCase{"http://[::1.2.3]", "null"},
        OriginCase{"http://[::01.2.3.4]", "null"}, OriginCase{"http://[g::1]", "null"},
        OriginCase{"http://[]", "null"},
        // Host names beyond ASCII in their "xn--" form.
        OriginCase{"https://b\xC3\xBC"
                   "cher.example/",
                   "https://xn--bcher-kva.example"},
        OriginCase{"https://B\xC3\x9C"
                   "CHER.example/",
                   "https://xn--bcher-kva.example"},
        OriginCase{"https://m\xC3\xBCnchen.de", "https://xn--mnchen-3ya.de"},
        OriginCase{"https://fa\xC3\x9F.de", "https://xn--fa-hia.de"},
        OriginCase{"https://\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84",
                   "https://xn--e1afmkfd.xn--p1ai"},
        OriginCase{"https://\xD0\x9F\xD0\xA0\xD0\x98\xD0\x9C\xD0\x95\xD0\xA0.\xD1\x80\xD1\x84",
                   "https://xn--e1afmkfd.xn--p1ai"},
        OriginCase{"https://\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.jp", "https://xn--wgv71a119e.jp"},
        OriginCase{"https://\xE2\x98\x83.net", "https://xn--n3h.net"},
        OriginCase{"https://XN--BCHER-KVA.example", "https://xn--bcher-kva.example"},
        // Full-width letters and stops, and the invisible soft hyphen, as IDNA maps them.
        OriginCase{"https://\xEF\xBD\x8F\xEF\xBC\xB2iel.localhost", "https://oriel.localhost"},
        OriginCase{"https://example\xE3\x80\x82"
                   "com",
                   "https://example.com"},
        OriginCase{"https://exa\xC2\xAD"
                   "mple.com",
                   "https://example.com"},
        OriginCase{"https://xn--\xC3\xBC.example", "null"},
        OriginCase{"https://example.com\xC2\x80", "null"}, OriginCase{"https://a\xFF", "null"}),
    testing_support::case_names([](const OriginCase& c) { return c.address; }));

struct OwnCase {
    std::string address;
    std::string_view own_origin;
    bool own;
};

class OwnDocument : public testing::TestWithParam<OwnCase> {};

TEST_P(OwnDocument, only_the_own_origin_without_user_name_or_password) {
    const OwnCase& c = GetParam();
    EXPECT_EQ(oriel::is_own_document(c.address, c.own_origin), c.own);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OwnDocument,
    testing::Values(OwnCase{"oriel://localhost/index.html", custom_scheme_own_origin, true},
                    OwnCase{"ORIEL://LOCALHOST/", custom_scheme_own_origin, true},
                    OwnCase{"blob:oriel://localhost/9d6a", custom_scheme_own_origin, true},
                    OwnCase{"oriel://x@localhost/", custom_scheme_own_origin, false},
                    OwnCase{"oriel://localhost:0/", custom_scheme_own_origin, false},
                    OwnCase{"oriel://localhost.example/", custom_scheme_own_origin, false},
                    OwnCase{"http://oriel.localhost/", localhost_own_origin, true},
                    OwnCase{"http://oriel.localhost:80/", localhost_own_origin, true},
                    // The engine reads this host as the own one, and so asks the shell.
                    OwnCase{"http://%6Friel.localhost/", localhost_own_origin, true},
                    OwnCase{"http://x@oriel.localhost/", localhost_own_origin, false},
                    OwnCase{"http://x:y@oriel.localhost/", localhost_own_origin, false},
                    OwnCase{"http://:y@oriel.localhost/", localhost_own_origin, false},
                    OwnCase{"blob:http://x@oriel.localhost/9d6a", localhost_own_origin, false},
                    // An "@" with nothing before it names nobody.
                    OwnCase{"http://@oriel.localhost/", localhost_own_origin, true},
                    OwnCase{"http://:@oriel.localhost/", localhost_own_origin, true},
                    OwnCase{"http://oriel.localhost:3000/", localhost_own_origin, false},
                    OwnCase{"https://oriel.localhost/", localhost_own_origin, false},
                    OwnCase{"https://oriel.localhost/", secure_localhost_own_origin, true},
                    OwnCase{"https://oriel.localhost:443/", secure_localhost_own_origin, true},
                    OwnCase{"about:blank", custom_scheme_own_origin, false},
                    OwnCase{"null", "null", false}),
    testing_support::case_names([](const OwnCase& c) {
        return c.address + " " + std::string(c.own_origin);
    }));

TEST(DocumentOrigin, is_the_origin_unless_the_address_names_a_user) {
    EXPECT_EQ(oriel::document_origin("HTTP://Example.COM:80/a"), "http://example.com");
    EXPECT_EQ(oriel::document_origin("https://u:p@example.com/"), "null");
    EXPECT_EQ(oriel::origin_of("https://u:p@example.com/"), "https://example.com");
}

} // namespace
