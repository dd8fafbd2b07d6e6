#include "descriptor/access/access_table.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using pelmarin::OwnOriginForm;

struct OriginCase {
    std::string page_origin;
    bool local;
};

void expect_classified(OwnOriginForm form, const std::vector<std::string>& custom_schemes,
                       const std::vector<OriginCase>& cases) {
    const pelmarin::AccessTable table({}, form, custom_schemes);
    for (const auto& [page_origin, local] : cases) {
        const auto origin = table.classify_origin(page_origin);
        EXPECT_EQ(origin.is_local(), local) << page_origin;
        // A remote origin carries the page's origin for the remote contexts to match.
        EXPECT_EQ(origin.origin, local ? "" : page_origin) << page_origin;
    }
}

TEST(ClassifyOrigin, custom_scheme_form) {
    expect_classified(OwnOriginForm::custom_scheme, {"oriel"},
                      {
                          {"oriel://localhost", true},
                          {"oriel://localhost/index.html", true},
                          {"oriel://localhost?x=1", true},
                          {"ORIEL://LocalHost", true},
                          // Everything under the shell's own scheme is answered by the shell.
                          {"oriel://localhost:8080", true},
                          // The host is named after a registered scheme.
                          {"oriel://oriel", true},
                          {"oriel://oriel.localhost", true},
                          {"oriel://oriel.anything", true},
                          {"oriel://other.localhost", false},
                          {"oriel://example.com", false},
                          {"oriel://localhost.", false},
                          {"oriel://127.0.0.1", false},
                          {"oriel://[::1]", false},
                          // Other schemes, including the other platform's form.
                          {"http://localhost:3000", false},
                          {"http://localhost", false},
                          {"https://localhost", false},
                          {"http://oriel.localhost", false},
                          {"https://oriel.localhost", false},
                          {"orielx://localhost", false},
                          // Texts that are no origin the shell could have served.
                          {"null", false},
                          {"", false},
                          {"oriel:", false},
                          {"oriel:localhost", false},
                          {"oriel://", false},
                          {"oriel://:80", false},
                          {"oriel://user@localhost", false},
                          {"oriel://localhost@example.com", false},
                          {"oriel://localhost:99999", false},
                          {"oriel://localhost:8o", false},
                          {"oriel://local%68ost", false},
                          {"oriel://localhost\\@example.com", false},
                      });
}

TEST(ClassifyOrigin, localhost_subdomain_form) {
    expect_classified(OwnOriginForm::localhost_subdomain, {"oriel"},
                      {
                          {"http://oriel.localhost", true},
                          {"https://oriel.localhost", true},
                          {"http://oriel.localhost/index.html", true},
                          {"HTTP://Oriel.LOCALHOST", true},
                          // An explicit default port is the same origin.
                          {"http://oriel.localhost:80", true},
                          {"https://oriel.localhost:443", true},
                          // Another port on a loopback name is some other server, such as the
                          // web application itself.
                          {"http://oriel.localhost:3000", false},
                          {"https://oriel.localhost:80", false},
                          {"http://oriel.localhost:443", false},
                          // A site on the network whose first label is a scheme's name.
                          {"http://oriel.example.com", false},
                          {"https://oriel.example.com", false},
                          {"https://oriel.localhost.example.com", false},
                          {"http://localhost", false},
                          {"http://localhost:3000", false},
                          {"http://127.0.0.1", false},
                          {"http://127.0.0.1:3000", false},
                          {"http://[::1]", false},
                          {"http://oriel.1", false},
                          {"http://0x7f.1", false},
                          {"oriel://localhost", false},
                          {"ftp://oriel.localhost", false},
                          {"ws://oriel.localhost", false},
                          {"http://oriellocalhost", false},
                          {"http://xoriel.localhost", false},
                          {"http://user@oriel.localhost", false},
                          {"http://oriel.localhost@example.com", false},
                          {"null", false},
                      });
}

TEST(ClassifyOrigin, hosts_named_after_other_registered_schemes_are_local) {
    expect_classified(OwnOriginForm::localhost_subdomain, {"oriel", "media"},
                      {
                          {"http://media.localhost", true},
                          {"https://media.localhost", true},
                          {"http://media.localhost:8080", false},
                          {"http://media.example.com", false},
                          {"http://video.localhost", false},
                      });
    expect_classified(OwnOriginForm::custom_scheme, {"oriel", "media"},
                      {
                          {"oriel://media.localhost", true},
                          {"oriel://media", true},
                          {"media://localhost", false},
                          {"oriel://video.localhost", false},
                      });
}

TEST(ClassifyOrigin, the_startup_address_is_remote_on_both_forms) {
    for (const auto form : {OwnOriginForm::custom_scheme, OwnOriginForm::localhost_subdomain}) {
        const pelmarin::AccessTable table({}, form);
        EXPECT_FALSE(table.classify_origin("http://localhost:3000").is_local());
    }
}

} // namespace
