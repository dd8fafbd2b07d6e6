#pragma once

#include "oriel/core/invoke.h"
#include "oriel/core/wire_names.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace oriel {

// Names, for the backend that delivered a call, where the call's answer goes: the engine
// object to reply to, or the document to post to. The bridge never looks inside it.
using DocumentHandle = std::uint64_t;

// Names the document that made a call, for the bounds each document is held to and for what
// a document owns; 0 where the backend cannot tell a window's documents apart.
using DocumentKey = std::uint64_t;

// One message from the bridge script of a page, as a backend received it.
struct BridgeMessage {
    std::string text;
    // The origin of the calling document as the engine loaded it ("scheme://host[:port]"),
    // or "null" when the document's origin is opaque (a sandboxed frame).
    std::string origin;
    // The origins of the frames above the calling document, nearest first; empty for a
    // top-level document.
    std::vector<std::string> ancestor_origins;
    DocumentHandle handle = 0;
    DocumentKey document = 0;
};

// The answer to one call as the page-side script reads it.
struct BridgeAnswer {
    // The call's callback identifier on success, its error identifier on failure, and 0 when
    // the host refused the message itself (no call of the page waits for that).
    std::uint32_t id = 0;
    // One of wire::json_content_type, wire::bytes_content_type and wire::text_content_type.
    std::string_view content_type;
    // JSON text, raw bytes or plain text, by the content type.
    std::string body;

    bool operator==(const BridgeAnswer&) const = default;
};

// The two things the bridge asks of a backend's web view. Both are called on the main thread
// only, and every delivered message ends in exactly one of them, so the backend can release
// the engine objects of a call there and nowhere else.
class BridgePeer {
  public:
    virtual ~BridgePeer() = default;
    // Sends `answer` to the document behind `handle`; the bridge is done with the handle.
    virtual void send_answer(DocumentHandle handle, const BridgeAnswer& answer) = 0;
    // The bridge is done with `handle` and sends nothing for it.
    virtual void drop(DocumentHandle handle) = 0;
};

// The command bridge of one window: it checks a message's invocation key, holds each document
// to the bounds of bridge_limits.h, reads the call, routes it and encodes its answer. A backend
// delivers messages on the main thread and implements BridgePeer; answers made on other threads are
// carried to the main thread here.
class Bridge {
  public:
    struct Settings {
        std::string invocation_key;
        std::string window_label;
        std::string webview_label;
    };
    using Route = std::function<void(InvokeRequest, Resolver)>;
    using PostToMain = std::function<void(std::function<void()>)>;

    // To be made on the main thread, which is where messages are delivered.
    Bridge(Settings settings, Route route, PostToMain post_to_main);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Connects the web view that delivers messages and receives answers. Main thread.
    void attach(BridgePeer& peer);
    // Disconnects it: answers that come later are dropped. The peer itself releases what it
    // still holds for calls in flight. Main thread.
    void detach();

    // Handles one message. Main thread.
    void deliver(BridgeMessage message);
    // The calls of `document` that wait for their answers. Main thread.
    std::size_t in_flight(DocumentKey document) const;
    // Answers a message that the backend could not even read (its envelope had the wrong
    // shape) with `reason`, as a refusal that no call waits for. Main thread.
    void refuse(DocumentHandle handle, std::string reason);

    // The key that every message must carry (a backend's test double writes messages too).
    const std::string& invocation_key() const { return settings_.invocation_key; }

  private:
    struct Channel;
    void fail_at_once(const BridgeMessage& message, std::string reason);

    Settings settings_;
    Route route_;
    std::shared_ptr<Channel> channel_;
};

// Encodes the answer to the call with the given identifiers.
BridgeAnswer encode_answer(std::uint32_t callback, std::uint32_t error,
                           const InvokeResponse& response);

} // namespace oriel
