#pragma once

#include "oriel/core/load_failure.h"

#include <optional>
#include <string>

namespace oriel::webview2 {

// How a try of an address failed before any server took it.
struct ProbeFailure {
    LoadProblem problem;
    std::string detail;
};

// Whether a server takes a request for `address` now, found out without a web view, whose
// failed loads put a blank document in place of the page on screen: the connection is made and
// a HEAD request sent, whose answer is not waited for (what the server answers is the real
// load's to find out, and a silent server is the window's patience to judge). Empty when the
// server took it, or when the address is none that this can try (the load then fails on its
// own terms). Blocks for a few seconds at most; call it off the main thread.
std::optional<ProbeFailure> probe_address(const std::string& address);

} // namespace oriel::webview2
