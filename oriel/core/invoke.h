#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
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
    // The origin of the calling document as the engine reports it ("scheme://host[:port]").
    std::string origin;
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
// wins, later answers are ignored. It may be used from any thread; the function it was made
// with is responsible for getting the answer to the page on the right thread.
class Resolver {
  public:
    using Sink = std::function<void(InvokeResponse)>;

    explicit Resolver(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

    void resolve(Json value) { respond(InvokeResponse::success(std::move(value))); }
    void resolve_bytes(Bytes bytes) { respond(InvokeResponse::success(std::move(bytes))); }
    void reject(Json value) { respond(InvokeResponse::failure(std::move(value))); }
    void respond(InvokeResponse response) {
        if (!state_->answered.exchange(true))
            state_->sink(std::move(response));
    }
    bool answered() const { return state_->answered.load(); }

  private:
    struct State {
        explicit State(Sink s) : sink(std::move(s)) {}
        Sink sink;
        std::atomic<bool> answered{false};
    };
    std::shared_ptr<State> state_;
};

} // namespace oriel
