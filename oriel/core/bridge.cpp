#include "oriel/core/bridge.h"

#include "oriel/core/bridge_limits.h"
#include "oriel/core/fatal.h"
#include "oriel/core/router.h"
#include "oriel/core/transport.h"

#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace oriel {

// What the resolvers of a window's calls share with the window's bridge. Answers made on
// the main thread go straight to the peer; answers made elsewhere are posted there. Once the
// window is gone (`peer` cleared, `open` false) answers are dropped instead, so nothing is
// posted to a loop that may already be gone.
// A call in flight, as counted against its document's bounds.
struct CountedCall {
    DocumentKey document = 0;
    std::size_t bytes = 0;
};

struct Bridge::Channel {
    PostToMain post_to_main;
    std::thread::id main_thread = std::this_thread::get_id();
    std::mutex mutex;
    bool open = true;
    BridgePeer* peer = nullptr; // read and written on the main thread only
    // The calls of each document that wait for their answers, and the bytes of their
    // messages; main thread only.
    struct InFlight {
        std::size_t calls = 0;
        std::size_t bytes = 0;
    };
    std::unordered_map<DocumentKey, InFlight> in_flight;

    void deliver_on_main(DocumentHandle handle, std::optional<CountedCall> counted,
                         const BridgeAnswer& answer) {
        if (counted) {
            auto found = in_flight.find(counted->document);
            if (found != in_flight.end()) {
                found->second.bytes -= counted->bytes;
                if (--found->second.calls == 0)
                    in_flight.erase(found);
            }
        }
        if (peer)
            peer->send_answer(handle, answer);
    }

    // `counted` names the call in flight that this answer ends, if it was counted.
    static void answer(const std::shared_ptr<Channel>& channel, DocumentHandle handle,
                       BridgeAnswer answer, std::optional<CountedCall> counted = std::nullopt) {
        if (std::this_thread::get_id() == channel->main_thread) {
            channel->deliver_on_main(handle, counted, answer);
            return;
        }
        std::lock_guard lock(channel->mutex);
        if (!channel->open)
            return;
        channel->post_to_main([channel, handle, counted, answer = std::move(answer)] {
            channel->deliver_on_main(handle, counted, answer);
        });
    }
};

namespace {

BridgeAnswer text_answer(std::uint32_t id, std::string_view content_type, std::string body) {
    return {id, content_type, std::move(body)};
}

} // namespace

BridgeAnswer encode_answer(std::uint32_t callback, std::uint32_t error,
                           const InvokeResponse& response) {
    const std::uint32_t id = response.status == InvokeResponse::Status::ok ? callback : error;
    if (const Bytes* bytes = std::get_if<Bytes>(&response.payload))
        return text_answer(id, wire::bytes_content_type, std::string(bytes->begin(), bytes->end()));
    // Text that is not valid UTF-8 (a handler's byte string in a JSON value) is sent with
    // replacement characters rather than failing the answer.
    return text_answer(id, wire::json_content_type,
                       std::get<Json>(response.payload)
                           .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

Bridge::Bridge(Settings settings, Route route, PostToMain post_to_main)
    : settings_(std::move(settings)), route_(std::move(route)),
      channel_(std::make_shared<Channel>()) {
    channel_->post_to_main = std::move(post_to_main);
}

Bridge::~Bridge() {
    detach();
}

void Bridge::attach(BridgePeer& peer) {
    channel_->peer = &peer;
}

void Bridge::detach() {
    std::lock_guard lock(channel_->mutex);
    channel_->open = false;
    channel_->peer = nullptr;
}

void Bridge::refuse(DocumentHandle handle, std::string reason) {
    Channel::answer(channel_, handle, text_answer(0, wire::text_content_type, std::move(reason)));
}

std::size_t Bridge::in_flight(DocumentKey document) const {
    const auto found = channel_->in_flight.find(document);
    return found == channel_->in_flight.end() ? 0 : found->second.calls;
}

void Bridge::deliver(BridgeMessage message) {
    // Bounds come before anything reads the message as a whole: reading is what a flood
    // costs.
    std::optional<std::string> bound;
    if (message.text.size() > max_bridge_message_bytes)
        bound = message_too_large_text();
    else if (in_flight(message.document) >= max_calls_in_flight)
        bound = too_many_calls_text();
    else if (const auto found = channel_->in_flight.find(message.document);
             found != channel_->in_flight.end() &&
             found->second.bytes + message.text.size() > max_bytes_in_flight)
        bound = too_much_in_flight_text();
    if (bound) {
        fail_at_once(message, std::move(*bound));
        return;
    }
    auto parsed = parse_transport_message(message.text);
    if (!parsed) {
        // A message of the page's own bridge script can still fail as a whole, when the
        // page's arguments nest too deep or hold text the reader refuses. Its call then
        // fails with the reason, rather than waiting for an answer that never comes.
        fail_at_once(message, std::move(parsed.error()));
        return;
    }
    if (!constant_time_equals(parsed->key, settings_.invocation_key)) {
        write_stderr("oriel: dropped a command call whose invocation key did not match\n");
        if (channel_->peer)
            channel_->peer->drop(message.handle);
        return;
    }

    InvokeRequest request;
    request.command = std::move(parsed->command);
    request.body = std::move(parsed->body);
    request.headers = std::move(parsed->headers);
    request.window_label = settings_.window_label;
    request.webview_label = settings_.webview_label;
    request.origin = std::move(message.origin);
    request.ancestor_origins = std::move(message.ancestor_origins);
    request.document = message.document;

    const CountedCall counted{message.document, message.text.size()};
    Channel::InFlight& held = channel_->in_flight[message.document];
    ++held.calls;
    held.bytes += counted.bytes;
    const std::string command = request.command;
    Resolver resolver(
        [channel = channel_, handle = message.handle, counted, callback = parsed->callback,
         error = parsed->error](InvokeResponse response) {
            Channel::answer(channel, handle, encode_answer(callback, error, response), counted);
        },
        command);
    route_(std::move(request), std::move(resolver));
}

void Bridge::fail_at_once(const BridgeMessage& message, std::string reason) {
    // The call's own numbers and key lead the message, so its call can be failed without the
    // rest; a message without them is refused for the record.
    const auto envelope = read_transport_envelope(message.text);
    if (envelope && envelope->callback != 0 && envelope->error != 0 &&
        constant_time_equals(envelope->key, settings_.invocation_key)) {
        Channel::answer(channel_, message.handle,
                        encode_answer(envelope->callback, envelope->error,
                                      InvokeResponse::failure(std::move(reason))));
        return;
    }
    refuse(message.handle, std::move(reason));
}

} // namespace oriel
