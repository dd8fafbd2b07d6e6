// A web engine for the end-to-end tests of the Win32 backend, which run under Wine where no web
// engine exists. It fills nothing: it writes what the shell asks of a web view to a log, one JSON
// object a line, and delivers the bridge calls that the test names, as the bridge script of a
// page of the given origin would send them, to the window's real command bridge.
//
// PELMARIN_TEST_ENGINE_LOG: the log file. PELMARIN_TEST_ENGINE_CALLS: a JSON array of calls,
// each {"command", "args", "origin"}.
#include "oriel/core/bridge.h"
#include "oriel/core/build_kind.h"
#include "oriel/core/wire_names.h"
#include "oriel/win32/web_engine.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace oriel::win32 {
namespace {

class Log {
  public:
    explicit Log(const char* path) : file_(path ? std::fopen(path, "ab") : nullptr) {}
    ~Log() {
        if (file_)
            std::fclose(file_);
    }
    // Answers come from the task pool's threads.
    void write(const nlohmann::json& entry) {
        const std::string line =
            entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        std::lock_guard lock(mutex_);
        if (!file_)
            return;
        std::fwrite(line.data(), 1, line.size(), file_);
        std::fflush(file_);
    }

  private:
    std::FILE* file_;
    std::mutex mutex_;
};

// The window's web view: the peer of its command bridge, as a real engine's view is.
class RecordingView final : public EngineView, private BridgePeer {
  public:
    RecordingView(std::shared_ptr<Log> log, std::string label, std::shared_ptr<Bridge> bridge,
                  bool devtools, EngineWindow& window)
        : log_(std::move(log)), label_(std::move(label)), bridge_(std::move(bridge)),
          devtools_(devtools), close_events_(window.close_events),
          post_to_main_(window.post_to_main) {
        bridge_->attach(*this);
    }
    ~RecordingView() override {
        bridge_->detach();
        log_->write({{"event", "view closed"}, {"label", label_}});
    }

    void resize(int width, int height) override {
        log_->write({{"event", "resize"}, {"width", width}, {"height", height}});
    }

    Expected<void> evaluate_script(std::string script) override {
        log_->write({{"event", "script"}, {"source", script}});
        return {};
    }

    void run_editing_command(EditingCommand command) override {
        log_->write({{"event", "editing"}, {"command", editing_command_name(command)}});
    }

    bool devtools_allowed() const override { return devtools_; }

    void toggle_devtools() override { log_->write({{"event", "devtools"}}); }

    // A page without beforeunload or pagehide, which lets every close through at once.
    void ask_page() override {
        log_->write({{"event", "ask page"}});
        post_to_main_([events = close_events_] { events->page_agreed(); });
    }
    void leave_page() override {
        log_->write({{"event", "leave page"}});
        post_to_main_([events = close_events_] { events->page_left(); });
    }
    void end_page_process() override { log_->write({{"event", "end page process"}}); }

    // Sends call `index` as the bridge script of a page of `origin` would: one JSON message
    // with the window's invocation key.
    void send_call(std::size_t index, const nlohmann::json& call) {
        const auto id = static_cast<std::uint32_t>(index);
        const nlohmann::json message = {
            {wire::call_command, call.value("command", "")},
            {wire::call_callback, 2 * id + 1},
            {wire::call_error, 2 * id + 2},
            {wire::call_key, bridge_->invocation_key()},
            {wire::call_content_type, wire::json_content_type},
            {wire::call_body, call.value("args", nlohmann::json::object())}};
        bridge_->deliver(BridgeMessage{message.dump(), call.value("origin", ""), {}, index});
    }

  private:
    void send_answer(DocumentHandle handle, const BridgeAnswer& answer) override {
        nlohmann::json payload = answer.body;
        if (answer.content_type == wire::json_content_type)
            payload = nlohmann::json::parse(answer.body, nullptr, false);
        log_->write({{"event", "answer"},
                     {"call", handle},
                     {"ok", answer.id % 2 == 1},
                     {"payload", payload}});
    }

    void drop(DocumentHandle handle) override {
        log_->write({{"event", "dropped"}, {"call", handle}});
    }

    std::shared_ptr<Log> log_;
    std::string label_;
    std::shared_ptr<Bridge> bridge_;
    bool devtools_;
    PageCloseEvents* close_events_;
    std::function<void(std::function<void()>)> post_to_main_;
};

class RecordingEngine final : public WebEngine {
  public:
    RecordingEngine() : log_(std::make_shared<Log>(std::getenv("PELMARIN_TEST_ENGINE_LOG"))) {}

    Expected<std::unique_ptr<EngineView>> create_view(EngineWindow window) override {
        log_->write({{"event", "view"},
                     {"label", window.window_spec.label},
                     {"origin", window.services.own_origin},
                     {"page_scripts", window.services.page_scripts.size()},
                     {"bridge_first",
                      !window.services.page_scripts.empty() &&
                          window.services.page_scripts.front().find(
                              window.services.bridge->invocation_key()) != std::string::npos}});
        auto view = std::make_unique<RecordingView>(
            log_, window.window_spec.label, window.services.bridge,
            devtools_enabled(window.window_spec.devtools, debug_build()), window);
        if (const char* calls = std::getenv("PELMARIN_TEST_ENGINE_CALLS")) {
            // The calls are made from the loop, once the window exists, as a page would.
            auto parsed =
                std::make_shared<nlohmann::json>(nlohmann::json::parse(calls, nullptr, false));
            window.post_to_main([parsed, target = view.get(), log = log_] {
                if (!parsed->is_array()) {
                    log->write({{"event", "bad calls"}});
                    return;
                }
                for (std::size_t index = 0; index < parsed->size(); ++index)
                    target->send_call(index, (*parsed)[index]);
            });
        }
        return std::unique_ptr<EngineView>(std::move(view));
    }

  private:
    std::shared_ptr<Log> log_;
};

} // namespace

std::unique_ptr<WebEngine> make_web_engine() {
    return std::make_unique<RecordingEngine>();
}

} // namespace oriel::win32
