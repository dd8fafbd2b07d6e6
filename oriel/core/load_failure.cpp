#include "oriel/core/load_failure.h"

#include "oriel/core/origin.h"

#include <algorithm>

namespace oriel {

extern const std::string_view error_page_template;

bool counts_as_unreachable(LoadProblem problem) {
    switch (problem) {
    case LoadProblem::refused:
    case LoadProblem::unreachable:
    case LoadProblem::reset:
    case LoadProblem::timed_out:
    case LoadProblem::closed_before_headers:
    case LoadProblem::empty_server_error:
    case LoadProblem::name_not_resolved:
    case LoadProblem::engine_lost:
    case LoadProblem::cut_off:
        return true;
    case LoadProblem::unknown_scheme:
    case LoadProblem::invalid_address:
    case LoadProblem::no_page:
    case LoadProblem::refused_by_engine:
    case LoadProblem::cancelled:
    case LoadProblem::other:
        return false;
    }
    return false;
}

bool shows_error_page_at_once(LoadProblem problem) {
    return problem == LoadProblem::unknown_scheme || problem == LoadProblem::invalid_address ||
           problem == LoadProblem::no_page || problem == LoadProblem::refused_by_engine ||
           problem == LoadProblem::other;
}

std::optional<std::string> answer_without_page(unsigned status, std::string_view media_type,
                                               bool type_shown, bool attachment) {
    if (status == 204 || status == 205)
        return "The server answered with status " + std::to_string(status) +
               " and nothing to show.";
    const std::string type = media_type.empty() ? "no type" : std::string(media_type);
    if (attachment)
        return "The server sent a file to download (" + type + ") instead of a page.";
    if (!type_shown)
        return "The server sent " + type + ", which the window cannot show.";
    return std::nullopt;
}

bool is_empty_server_error(unsigned status, std::optional<std::uint64_t> content_length) {
    return status >= 500 && status <= 599 && content_length == std::uint64_t{0};
}

bool is_temporary_unavailability(unsigned status) {
    return status == 502 || status == 503;
}

std::optional<std::chrono::milliseconds> retry_after(std::string_view value,
                                                     std::chrono::milliseconds longest) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    if (value.empty() || value.size() > 10)
        return std::nullopt;
    std::uint64_t seconds = 0;
    for (const char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        seconds = seconds * 10 + static_cast<std::uint64_t>(c - '0');
    }
    const std::chrono::milliseconds asked{seconds * 1000};
    return std::clamp(asked, std::chrono::milliseconds{1000}, longest);
}

std::string_view plain_reason(LoadProblem problem) {
    switch (problem) {
    case LoadProblem::refused:
        return "The app is not answering: nothing listens at its address.";
    case LoadProblem::unreachable:
        return "The app's host cannot be reached.";
    case LoadProblem::reset:
        return "The connection to the app was dropped.";
    case LoadProblem::timed_out:
        return "The app took too long to answer.";
    case LoadProblem::closed_before_headers:
        return "The app closed the connection without answering.";
    case LoadProblem::empty_server_error:
        return "The app answered with a server error and no page.";
    case LoadProblem::name_not_resolved:
        return "The app's host name cannot be found.";
    case LoadProblem::engine_lost:
        return "The web view lost its connection to the network.";
    case LoadProblem::unknown_scheme:
        return "This address cannot be opened: it does not start with a scheme the window can "
               "open, such as http:// or https://.";
    case LoadProblem::invalid_address:
        return "This address cannot be opened: it is not a valid web address.";
    case LoadProblem::no_page:
        return "The app's address did not answer with a page.";
    case LoadProblem::refused_by_engine:
        return "This address cannot be opened: the web view refuses to go to it.";
    case LoadProblem::cut_off:
        return "The app's page did not come whole: its answer broke off.";
    case LoadProblem::cancelled:
        return "The page load was stopped.";
    case LoadProblem::other:
        break;
    }
    return "The page cannot be shown.";
}

RetryStep next_retry(unsigned attempt, std::chrono::milliseconds elapsed, bool error_page_shown,
                     const RetryPolicy& policy) {
    if (error_page_shown)
        return {RetryStep::Kind::retry, policy.quiet_delay};
    if (elapsed >= policy.patience)
        return {RetryStep::Kind::show_error_page, std::chrono::milliseconds{0}};
    std::chrono::milliseconds delay = policy.first_delay;
    for (unsigned i = 0; i < attempt && delay < policy.longest_delay; ++i)
        delay *= 2;
    delay = std::min(delay, policy.longest_delay);
    // The last quick retry comes when patience runs out, not a back-off step later.
    delay = std::min(delay, policy.patience - elapsed);
    return {RetryStep::Kind::retry, delay};
}

std::string unanswered_detail(std::chrono::milliseconds waited) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(waited).count();
    return "No page came from the server within " + std::to_string(seconds) +
           (seconds == 1 ? " second" : " seconds") + "; the window asks again.";
}

std::chrono::milliseconds answer_patience(unsigned given_up, const RetryPolicy& policy) {
    auto patience = policy.answer_patience;
    for (unsigned i = 0; i < given_up && patience < policy.longest_answer_patience; ++i)
        patience *= 2;
    return std::min(patience, policy.longest_answer_patience);
}

namespace {

std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        // No text can bring in a placeholder of the page.
        case '{':
            out += "&#123;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void replace_all(std::string& text, std::string_view name, const std::string& value) {
    for (std::size_t at = text.find(name); at != std::string::npos;
         at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
}

} // namespace

std::string error_page_html(const ErrorPageText& text) {
    std::string page(error_page_template);
    replace_all(page, "{{REASON}}", escape_html(text.reason));
    replace_all(page, "{{DETAIL}}", escape_html(text.detail));
    replace_all(page, "{{ACTION}}", escape_html(text.action));
    replace_all(page, "{{TARGET}}",
                escape_html(text.retry_address.empty() ? text.address : text.retry_address));
    replace_all(page, "{{ADDRESS}}", escape_html(text.address));
    return page;
}

std::string error_page_document_address(std::string_view failed_address,
                                        std::string_view own_origin) {
    // The origin that the engine would give the page, user name and password or not.
    if (origin_of(failed_address) == own_origin)
        return "about:blank";
    return std::string(failed_address);
}

std::optional<std::string> assigned_location(std::string_view script) {
    constexpr std::string_view head = "window.location.href = '";
    constexpr std::string_view tail = "';";
    if (script.size() < head.size() + tail.size() || !script.starts_with(head) ||
        !script.ends_with(tail))
        return std::nullopt;
    std::string_view literal =
        script.substr(head.size(), script.size() - head.size() - tail.size());
    std::string address;
    for (std::size_t i = 0; i < literal.size(); ++i) {
        char c = literal[i];
        if (c == '\'') // an unescaped quote ends the literal before the statement's end
            return std::nullopt;
        if (c != '\\') {
            address += c;
            continue;
        }
        if (++i == literal.size())
            return std::nullopt;
        switch (literal[i]) {
        case 'n':
            address += '\n';
            break;
        case 'r':
            address += '\r';
            break;
        case 'u':
            // Only the two line ends are written this way; both are E2 80 A8/A9 in UTF-8.
            if (literal.substr(i + 1, 4) == "2028" || literal.substr(i + 1, 4) == "2029") {
                address += "\xE2\x80";
                address += literal[i + 4] == '8' ? '\xA8' : '\xA9';
                i += 4;
                break;
            }
            return std::nullopt;
        default:
            address += literal[i];
        }
    }
    return address;
}

} // namespace oriel
