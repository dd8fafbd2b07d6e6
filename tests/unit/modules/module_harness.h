#pragma once

#include "oriel/core/application.h"
#include "oriel/headless/headless_backend.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The shell's modules in a real Application on the headless backend, with every module
// command granted to pages of the own origin. Calls go through the application's routing,
// so they meet the same access check, module lookup and argument decoding as in the
// program.
namespace module_test {

using oriel::Json;

struct Outcome {
    bool answered = false;
    bool ok = false;
    Json value;
    oriel::Bytes bytes;
    bool is_bytes = false;

    bool operator==(const Outcome&) const = default;
};

inline Outcome resolved(Json value) {
    return {true, true, std::move(value), {}, false};
}
inline Outcome rejected(std::string text) {
    return {true, false, Json(std::move(text)), {}, false};
}

std::ostream& operator<<(std::ostream& out, const Outcome& outcome);

// The option `key` of a call's options as the modules read it: none where the options are no
// object or the option is missing or null.
const Json* option(const Json& options, std::string_view key);

// For the fuzz targets that drive modules through the harness: a failed check stops the
// process at once, so that libFuzzer keeps the input that made it fail.
inline void check(bool condition) {
    if (!condition)
        std::abort();
}

struct CallSpec {
    std::string command;
    Json args = Json::object();
    std::string window = "main";
    std::string origin = "oriel://localhost";
    // The calling document, as the bridge names it.
    std::uint64_t document = 0;
};

class ModuleHarness {
  public:
    explicit ModuleHarness(std::vector<std::unique_ptr<oriel::Module>> modules,
                           std::vector<oriel::WindowSpec> windows = {main_window()});

    static oriel::WindowSpec main_window();

    // Runs the application: `body` runs on its ready event, after the windows are made.
    // Calls made there and everything they queue complete before run() returns.
    void run(std::function<void(ModuleHarness&)> body);

    // Routes one call and returns its answer, once the call has been answered.
    Outcome call(const CallSpec& call_spec);
    // Routes one call; `done` receives its answer whenever it comes.
    void call_async(const CallSpec& call_spec, std::function<void(Outcome)> done);

    oriel::Application& app() { return *app_; }
    oriel::headless::HeadlessBackend& backend() { return *backend_; }
    oriel::headless::HeadlessWindow& window(std::string_view label);

  private:
    oriel::headless::HeadlessBackend* backend_ = nullptr;
    std::unique_ptr<oriel::Application> app_;
    std::function<void(ModuleHarness&)> body_;
};

} // namespace module_test
