#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// What one document may ask of the host at once. A page can post calls faster than any host
// answers them, and each message is read on the main thread, so without a bound a page (a
// remote one too: `greet` is open to it) could hold the window's main loop for minutes, or the
// host's memory, with calls alone. Header-only: the web-process extension holds a page's calls
// to the same bounds before they leave its process.
namespace oriel {

// The largest message of one call, its arguments included: one that the main thread reads in
// well under a tenth of a second. (Larger images come by path, not through the bridge.)
inline constexpr std::size_t max_bridge_message_bytes = std::size_t{4} << 20;

// The most calls of one document that wait for their answers at once.
inline constexpr std::size_t max_calls_in_flight = 10000;

// The most bytes that the messages of one document's calls in flight may hold together, so
// that many large calls at once cannot take the host's memory either.
inline constexpr std::size_t max_bytes_in_flight = std::size_t{32} << 20;

// The longest stretch that a backend spends delivering the calls of a batch before it lets its
// main loop do other work (draw, take input, close the window), and goes on afterwards.
inline constexpr std::chrono::milliseconds bridge_delivery_slice{8};

// Why a call larger than max_bridge_message_bytes failed.
inline std::string message_too_large_text() {
    return "the call is larger than the bridge takes (" +
           std::to_string(max_bridge_message_bytes >> 20) + " MiB)";
}

// Why a call past max_calls_in_flight failed.
inline std::string too_many_calls_text() {
    return "too many calls of this page are waiting for their answers (" +
           std::to_string(max_calls_in_flight) + "); this one was not made";
}

// Why a call past max_bytes_in_flight failed.
inline std::string too_much_in_flight_text() {
    return "the calls of this page that wait for their answers hold too much (" +
           std::to_string(max_bytes_in_flight >> 20) + " MiB); this one was not made";
}

} // namespace oriel
