// Messages from any page through the whole command bridge: the invocation key, the transport,
// the access check against the built-in grants, and the commands (greet, the shell's built-in
// modules, and the Opener over a desktop that records instead of opening). Whatever a page sends
// and wherever it is framed, every message ends in exactly one answer or one drop, every answer is
// what the page-side script can read, and nothing reaches the desktop unless the page and every
// frame above it are the application's own.
//
// Input: a byte that picks the calling page's origin and the frames above it, then the
// message text.
#include "commands/opener/opener.h"
#include "descriptor/access/access_table.h"
#include "lib/greet.h"
#include "oriel/core/app_descriptor.h"
#include "oriel/core/bridge.h"
#include "oriel/core/router.h"
#include "oriel/core/state_store.h"
#include "oriel/core/task_runtime.h"
#include "oriel/modules/builtin_modules.h"
#include "support/opener/recording_desktop.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace pelmarin;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

constexpr std::string_view key = "fuzz-key";

// Tasks run at once, on the calling thread, so that every answer is made before the next
// message arrives.
class InlineTasks final : public oriel::TaskRuntime {
  public:
    void spawn(std::function<void()> task) override { task(); }
};

class FuzzApp final : public oriel::AppHandle {
  public:
    FuzzApp() {
        static const std::shared_ptr<const AccessTable> table = make_access_table();
        descriptor_.access = table;
    }
    std::optional<oriel::WebviewWindow> webview_window(std::string_view) override {
        return std::nullopt;
    }
    oriel::StateStore& state() override { return state_; }
    oriel::TaskRuntime& tasks() override { return tasks_; }
    const oriel::AppDescriptor& descriptor() const override { return descriptor_; }

  private:
    oriel::AppDescriptor descriptor_;
    oriel::StateStore state_;
    InlineTasks tasks_;
};

class Peer final : public oriel::BridgePeer {
  public:
    void send_answer(oriel::DocumentHandle handle, const oriel::BridgeAnswer& answer) override {
        outcomes[handle].push_back(answer);
    }
    void drop(oriel::DocumentHandle handle) override { outcomes[handle].push_back(std::nullopt); }
    std::map<oriel::DocumentHandle, std::vector<std::optional<oriel::BridgeAnswer>>> outcomes;
};

// A fresh shell for every message, so that nothing one message leaves behind (recorded calls,
// outcomes) adds up over millions of runs.
struct Shell {
    std::shared_ptr<opener::RecordingDesktop> desktop =
        std::make_shared<opener::RecordingDesktop>();
    FuzzApp app;
    std::unique_ptr<oriel::Router> router;
    std::deque<std::function<void()>> main_queue;
    std::unique_ptr<oriel::Bridge> bridge;
    Peer peer;

    Shell() {
        opener::PlatformFolders folders;
        folders.home = "/home/u";
        desktop->set_folders(folders);
        std::vector<std::unique_ptr<oriel::Module>> modules =
            oriel::modules::make_builtin_modules(nullptr, nullptr);
        modules.push_back(opener::make_opener(desktop));
        router = std::make_unique<oriel::Router>(app.descriptor().access, std::move(modules),
                                                 command_registry());
        router->setup_modules(app);
        bridge = std::make_unique<oriel::Bridge>(
            oriel::Bridge::Settings{std::string(key), "main", "main"},
            [this](oriel::InvokeRequest request, oriel::Resolver resolver) {
                router->route(app, std::move(request), std::move(resolver));
            },
            [this](std::function<void()> task) { main_queue.push_back(std::move(task)); });
        bridge->attach(peer);
    }
};

// Pages as the engine reports them: the application's own, the web application's, a site
// elsewhere, a sandboxed frame, and an own page under another port.
constexpr std::array<std::string_view, 6> origins = {
    "oriel://localhost",    "http://localhost:3000", "https://example.com", "null",
    "oriel://localhost:81", "ORIEL://LOCALHOST",
};

bool is_own(std::string_view origin) {
    std::string lower(origin);
    for (char& c : lower)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return lower.starts_with("oriel://");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    Shell shell;
    const std::uint8_t choice = data[0];
    oriel::BridgeMessage message;
    message.text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    message.origin = origins[choice % origins.size()];
    // Up to two frames above the page, each one of the same origins.
    if (choice & 0x40)
        message.ancestor_origins.emplace_back(origins[(choice >> 3) % origins.size()]);
    if (choice & 0x80)
        message.ancestor_origins.emplace_back(origins[(choice >> 4) % origins.size()]);
    constexpr oriel::DocumentHandle handle = 1;
    message.handle = handle;

    bool own = is_own(message.origin);
    for (const auto& ancestor : message.ancestor_origins)
        own = own && is_own(ancestor);

    shell.bridge->deliver(std::move(message));
    while (!shell.main_queue.empty()) {
        auto task = std::move(shell.main_queue.front());
        shell.main_queue.pop_front();
        task();
    }

    const auto found = shell.peer.outcomes.find(handle);
    check(shell.peer.outcomes.size() == 1 && found != shell.peer.outcomes.end() &&
          found->second.size() == 1);
    if (const auto& answer = found->second.front()) {
        // A refusal of the message itself goes out as plain text with the identifier 0, which
        // no call waits for; a call's answer carries the identifier the page chose.
        if (answer->content_type == oriel::wire::json_content_type) {
            check(!oriel::Json::parse(answer->body, nullptr, false).is_discarded());
        } else {
            check(answer->content_type == oriel::wire::text_content_type ||
                  answer->content_type == oriel::wire::bytes_content_type);
            check(answer->content_type != oriel::wire::text_content_type || answer->id == 0);
        }
    }

    const auto calls = shell.desktop->calls();
    check(calls.size() <= 1);
    if (!calls.empty()) {
        // Only the own pages may reach the desktop, and the built-in grant lets them open
        // addresses of four schemes with their default handler, nothing else.
        check(own);
        const auto& call = calls.back();
        const std::string_view target = call.target;
        check(call.kind == opener::RecordingDesktop::Call::Kind::open_address);
        check(target.starts_with("mailto:") || target.starts_with("tel:") ||
              target.starts_with("http://") || target.starts_with("https://"));
    }
    return 0;
}
