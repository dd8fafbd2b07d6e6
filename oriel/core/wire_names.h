#pragma once

#include <string_view>

// The names that the shell's processes and its page scripts share on a call's way from a page
// to the host and back. Each is spelled here once: the C++ side uses these constants, and the
// build refuses a page script that spells a name of these kinds that is not defined here
// (cmake/check_wire_names.cmake), so a rename here that a script missed stops the build. Each
// value views a string literal, so its data() is terminated for the C interfaces that take it.
namespace oriel::wire {

// Globals of a document.

// The native entry point that a backend's transport puts on a document's global object and
// the bridge script takes from there: post(message text, on_answer(id, content type, payload)).
inline constexpr std::string_view entry_point = "__oriel_post";
// The bridge script's frozen internals, which the shell's other page scripts build on.
inline constexpr std::string_view internals_global = "__ORIEL_INTERNALS__";
// The shell's global page API.
inline constexpr std::string_view page_api_global = "__ORIEL__";
// The member under which an object gives the bridge what to send in its place.
inline constexpr std::string_view serialize_hook = "__ORIEL_SERIALIZE__";
// Where the bridge script's text holds this run's invocation key until the shell puts it in.
inline constexpr std::string_view invocation_key_placeholder = "__ORIEL_INVOCATION_KEY__";

// Members of a call, a JSON object that the bridge script writes as text in this order (the
// host reads a message that fails as a whole by this order, see read_transport_envelope).

inline constexpr std::string_view call_command = "cmd";
inline constexpr std::string_view call_callback = "callback";
inline constexpr std::string_view call_error = "error";
inline constexpr std::string_view call_key = "key";
inline constexpr std::string_view call_headers = "headers";
inline constexpr std::string_view call_content_type = "contentType";
inline constexpr std::string_view call_body = "body";

// Content types of a call's body and of an answer. A bytes body travels as base64 text inside
// a call; an answer's bytes go as bytes wherever the channel can carry them.

inline constexpr std::string_view json_content_type = "application/json";
inline constexpr std::string_view bytes_content_type = "application/octet-stream";
// Only the host's refusal of a message it could not read is plain text.
inline constexpr std::string_view text_content_type = "text/plain";

// An answer posted to the page as a JSON message (WebView2): the marker member, whose value is
// answer_marker_value, tells it from messages of the page's own.

inline constexpr std::string_view answer_marker = "oriel";
inline constexpr int answer_marker_value = 1;
inline constexpr std::string_view answer_id = "id";
inline constexpr std::string_view answer_content_type = "contentType";
inline constexpr std::string_view answer_body = "body";

// The events of the shell's event module, which the host raises in a document through the
// dispatcher that the module's page script installs: window.__ORIEL_EVENTS__.dispatch(handler
// number, {event, id, payload}).

inline constexpr std::string_view events_global = "__ORIEL_EVENTS__";
inline constexpr std::string_view events_dispatch = "dispatch";
inline constexpr std::string_view event_name_member = "event";
inline constexpr std::string_view event_id_member = "id";
inline constexpr std::string_view event_payload_member = "payload";
// The window events that the host emits.
inline constexpr std::string_view resized_event = "oriel://resized";
inline constexpr std::string_view moved_event = "oriel://moved";
inline constexpr std::string_view focus_event = "oriel://focus";
inline constexpr std::string_view blur_event = "oriel://blur";
inline constexpr std::string_view scale_change_event = "oriel://scale-change";
inline constexpr std::string_view theme_changed_event = "oriel://theme-changed";
inline constexpr std::string_view drag_drop_event = "oriel://drag-drop";
// A close request waits for each listener's answer, which the page emits back as
// close_answer_event with the payload {id: the request's id, prevented: whether it keeps the
// window open}.
inline constexpr std::string_view close_requested_event = "oriel://close-requested";
inline constexpr std::string_view close_answer_event = "oriel://close-answer";
inline constexpr std::string_view close_answer_id = "id";
inline constexpr std::string_view close_answer_prevented = "prevented";

// Between the UI process and the web process (WebKitGTK).

// A batch of calls from one page, each (the web process's number for the call, the number of
// the document that made it, the document's origin, the origins of the frames above it, the
// message text).
inline constexpr std::string_view invoke_message = "oriel-invoke";
inline constexpr std::string_view invoke_batch_type = "a(ttsass)";
// A batch of answers, each (the call's number, the answer's id, its content type, its body); an
// empty content type tells the web process that the call gets no answer.
inline constexpr std::string_view answer_message = "oriel-answer";
inline constexpr std::string_view answer_batch_type = "a(tusay)";
// The text of a security error that the engine wrote on the console of one of the
// application's own pages.
inline constexpr std::string_view security_refusal_message = "oriel-security-refusal";
// The script message handler through which window.close() reaches the shell.
inline constexpr std::string_view close_channel = "orielClose";

} // namespace oriel::wire
