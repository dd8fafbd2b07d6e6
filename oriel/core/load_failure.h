#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace oriel {

// Why a top-level load went wrong, in terms every backend can name: the GTK backend maps
// the engine's network errors onto these, a Windows backend its own.
enum class LoadProblem {
    cancelled,             // the load was stopped, replaced or refused by policy
    refused,               // nothing listens at the address
    unreachable,           // no route to the host or network
    reset,                 // the connection was dropped while the request was sent
    timed_out,             // the host did not answer in time
    closed_before_headers, // the connection closed before any response header
    empty_server_error,    // a 5xx answer without a body
    name_not_resolved,     // the host name does not resolve
    engine_lost,           // the engine's network process went away under the load
    unknown_scheme,        // the address names no scheme the engine can open ("localhost:3000")
    invalid_address,       // a script on the first page could not go to its address at all
    no_page,               // the answer holds nothing to show: no content, or a file
    refused_by_engine,     // the engine does not go there from the first page (file:, data:,
                           // ports and hosts web views never connect to), and starts no load
    cut_off,               // the page's answer broke off after it had begun, or held nothing
    other,                 // anything else (TLS, redirects, bad address, file errors)
};

// A failed load of these kinds means the web app cannot be reached yet: the shell keeps the
// page it shows, retries, and finally shows its own error page. Any other problem is left to
// the engine, as in a browser.
bool counts_as_unreachable(LoadProblem problem);

// A failed way from the first page to the web app that waiting cannot mend (an address
// without a scheme the engine can open, a common slip in the startup address, or one that is
// no web address at all, so that the script sending the page there fails, or one that the
// engine will not go to from there, so that no load starts; an answer with no
// page in it; redirects without end or to another scheme, and every other failure that is
// not the app being unreachable): the shell shows its own error page at once, which names
// the address, instead of the engine's bare text or the first page for ever. Elsewhere such a
// failure is left to the engine, as in a browser.
bool shows_error_page_at_once(LoadProblem problem);

// What the answer to a top-level load holds when it is no page: with a status of no content
// (204, 205), as a file to download (`attachment`), or of a `media_type` the engine cannot show
// (`type_shown` false), the engine shows nothing and the load just ends. The words say which,
// for the error page; empty when the answer is a page.
std::optional<std::string> answer_without_page(unsigned status, std::string_view media_type,
                                               bool type_shown, bool attachment);

// An answer without a body and with a server-error status says nothing a user can read;
// `content_length` is empty when the answer does not tell its length.
bool is_empty_server_error(unsigned status, std::optional<std::uint64_t> content_length);

// An answer with a page that says the server cannot serve the app yet (a proxy whose app is not
// up, an app in maintenance): its page is shown, and asked for again.
bool is_temporary_unavailability(unsigned status);

// How long an answer's Retry-After header (`value`) asks to wait, when it gives a number of
// seconds; within 1 s and `longest`, so that neither a zero nor a day is taken at its word.
// Empty for any other form, which the quiet schedule then serves.
std::optional<std::chrono::milliseconds> retry_after(std::string_view value,
                                                     std::chrono::milliseconds longest);

// The problem in plain words, for the error page.
std::string_view plain_reason(LoadProblem problem);

// When to try an unreachable address again: quickly at first (the web app's server often
// starts together with the window), then, once the error page shows, every few seconds.
struct RetryPolicy {
    std::chrono::milliseconds first_delay{250};
    std::chrono::milliseconds longest_delay{2000};
    std::chrono::milliseconds patience{30000};
    std::chrono::milliseconds quiet_delay{3000};
    // How long the way from the first page waits for a load to show a page, before the error
    // page says so: a server that took the request (or sent the start of an answer) and fell
    // silent, or a connection that is never taken. The engine itself waits for ever for the
    // first, which would leave the first page on screen with no word of why.
    std::chrono::milliseconds answer_patience{30000};
    // Each request given up for silence doubles the next one's patience, up to this: a server
    // that always needs longer than the patience (a heavy first build of every page) still gets
    // its page shown, where giving up every request at the same mark would never let it answer.
    std::chrono::milliseconds longest_answer_patience{240000};
    // The longest wait that a server's Retry-After is taken at.
    std::chrono::milliseconds longest_retry_after{300000};
};

struct RetryStep {
    enum class Kind { retry, show_error_page };
    Kind kind = Kind::retry;
    std::chrono::milliseconds delay{0};
};

// The step after failure number `attempt` (0 for the first) of an address that has kept
// failing for `elapsed`. With `error_page_shown`, the quiet retries go on without end.
RetryStep next_retry(unsigned attempt, std::chrono::milliseconds elapsed, bool error_page_shown,
                     const RetryPolicy& policy = {});

// The words under the error page's reason when a load on the way to the app showed nothing for
// `waited`: the server took the request and sent no page, or never took the connection.
std::string unanswered_detail(std::chrono::milliseconds waited);

// How long a load on the way to the app may show nothing, after `given_up` requests in a row
// were given up for silence.
std::chrono::milliseconds answer_patience(unsigned given_up, const RetryPolicy& policy = {});

// What the error page says.
struct ErrorPageText {
    std::string address;
    std::string reason;
    // The engine's own message, shown smaller; may be empty.
    std::string detail;
    // The button's label: "Retry" for an address that cannot be reached, "Reload" after a
    // crash.
    std::string action;
    // Where the button goes, when that is not `address` itself: the first page again, whose
    // scripts then run again, when no load of `address` could ever start.
    std::string retry_address = {};
};

// The error page as a document, styled like the loading page. Every text is escaped; the
// button goes to `address` again (or to `retry_address`). The page's own document has an
// opaque origin, never the application's own one, so it holds no module rights.
std::string error_page_html(const ErrorPageText& text);

// The address the window shows (and keeps in its history) for the error page of
// `failed_address`: that address itself, as browsers do, so that Reload and history keep
// working, unless it belongs to the application's own origin (`own_origin`), whose pages have
// module rights; then an opaque one, so that no engine could give the page that origin.
std::string error_page_document_address(std::string_view failed_address,
                                        std::string_view own_origin);

// The address that `script` sends the page to, when it is the one statement
// "window.location.href = '...';" with its single-quoted literal; empty otherwise. The error
// page names it when such a script fails on the first page.
std::optional<std::string> assigned_location(std::string_view script);

} // namespace oriel
