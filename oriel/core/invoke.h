#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace oriel {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// The argument body of a call: normally a JSON object of named arguments, or raw bytes when
// the page sent a buffer.
using InvokeBody = std::variant<Json, Bytes>;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One command call as the host receives it, after the transport has decoded it.
struct InvokeRequest {
    std::string command;
    InvokeBody body = Json::object();
    HeaderList headers;
    std::string window_label;
    std::string webview_label;
    // The origin of the calling document as the engine reports it ("scheme://host[:port]",
    // or "null" for an opaque origin such as a sandboxed frame's).
    std::string origin;
    // The origins of the frames above the calling document, nearest first; empty for a
    // top-level document. A document counts as local only when it and all of these do.
    std::vector<std::string> ancestor_origins;
    // The document that made the call, as the bridge knows it (0 where the backend cannot tell
    // a window's documents apart): what a page makes is its document's.
    std::uint64_t document = 0;
};

// What a call is answered with: success or failure, each with a JSON value or raw bytes.
struct InvokeResponse {
    enum class Status { ok, error };
    Status status = Status::ok;
    std::variant<Json, Bytes> payload = Json(nullptr);

    static InvokeResponse success(Json value) { return {Status::ok, std::move(value)}; }
    static InvokeResponse success(Bytes bytes) { return {Status::ok, std::move(bytes)}; }
    static InvokeResponse failure(Json value) { return {Status::error, std::move(value)}; }
};

// The one-shot answer channel of a call. Copies share one slot: whichever copy answers first
// wins, later answers are ignored. When the last copy goes without an answer (a handler that
// forgot, a task that was dropped, a handler that threw), the call is answered with
// "Command " + name + " failed: " + the reason, so that no page waits for ever. It may be used
// and dropped on any thread; the sink it was made with gets the answer to the page on the
// right thread.
class Resolver {
  public:
    using Sink = std::function<void(InvokeResponse)>;

    // `command` names the call in the failure text of an unanswered call.
    explicit Resolver(Sink sink, std::string command = {})
        : state_(std::make_shared<State>(std::move(sink), std::move(command))) {}

    void resolve(Json value) { respond(InvokeResponse::success(std::move(value))); }
    void resolve_bytes(Bytes bytes) { respond(InvokeResponse::success(std::move(bytes))); }
    void reject(Json value) { respond(InvokeResponse::failure(std::move(value))); }
    void respond(InvokeResponse response) { state_->respond(std::move(response)); }
    bool answered() const { return state_->answered.load(); }
    const std::string& command() const { return state_->command; }

    // "Command " + name + " failed: " + reason.
    static std::string failure_text(std::string_view command, std::string_view reason) {
        std::string text = "Command ";
        text += command;
        text += " failed: ";
        text += reason;
        return text;
    }

  private:
    struct State {
        State(Sink s, std::string name) : sink(std::move(s)), command(std::move(name)) {}
        State(const State&) = delete;
        State& operator=(const State&) = delete;
        ~State() {
            if (answered.load())
                return;
            // A destructor must not throw; if even the failure answer cannot be made, the
            // page's promise stays open, which is all that is left to lose.
            try {
                respond(InvokeResponse::failure(
                    failure_text(command, "the call ended without an answer")));
            } catch (...) {
            }
        }
        void respond(InvokeResponse response) {
            if (!answered.exchange(true) && sink)
                sink(std::move(response));
        }
        Sink sink;
        std::string command;
        std::atomic<bool> answered{false};
    };
    std::shared_ptr<State> state_;
};

} // namespace oriel
