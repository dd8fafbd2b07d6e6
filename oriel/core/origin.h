#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace oriel {

// The origin of the document or request at `address`, serialized as the URL standard does:
// "scheme://host[:port]" with the scheme and host in lower case and the scheme's default port
// left out; IPv4 and IPv6 hosts in their canonical forms, and a host name with characters
// beyond ASCII in its "xn--" form. A "blob:" address has the origin of the address inside it.
// Opaque origins, and addresses that do not parse, give "null": an address without a host,
// and every "data:", "about:", "javascript:" and "file:" address.
//
// An address of a scheme that the URL standard does not know and that names a host, such as
// the shell's own "oriel://localhost", has that scheme, host and port as its origin, since the
// engine gives the documents of a scheme registered with it such an origin.
//
// A user name or password in the address is no part of its origin; see document_origin.
std::string origin_of(std::string_view address);

// The origin by which the shell judges a document at `address` (which calls it may make, and
// whether it is one of the application's own pages): origin_of(address), but "null" for an
// address that carries a user name or password. The shell never sends a page to such an
// address, and under the own origin's host it may be answered by another server altogether
// ("http://x@oriel.localhost/" is not one of the requests that the shell answers).
std::string document_origin(std::string_view address);

// Whether a document at `address` is one of the application's own pages, served under
// `own_origin` (one of those in own_origin.h).
bool is_own_document(std::string_view address, std::string_view own_origin);

// The default port of the schemes that have one: http and ws 80, https and wss 443, ftp 21.
std::optional<std::uint16_t> default_port(std::string_view scheme);

} // namespace oriel
