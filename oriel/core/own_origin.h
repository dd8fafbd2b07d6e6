#pragma once

#include <string_view>

namespace oriel {

// The application's own origin in each form a backend serves its page files under: a scheme
// of the shell's own (WebKitGTK), or a reserved loopback host name over plain or secure HTTP
// (engines that only intercept requests to such names).
inline constexpr std::string_view custom_scheme_own_origin = "oriel://localhost";
inline constexpr std::string_view localhost_own_origin = "http://oriel.localhost";
inline constexpr std::string_view secure_localhost_own_origin = "https://oriel.localhost";

} // namespace oriel
