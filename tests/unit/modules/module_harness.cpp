#include "module_harness.h"

#include "oriel/core/assets.h"

#include <ostream>
#include <stdexcept>

namespace module_test {

namespace {

class NoAssets final : public oriel::AssetResolver {
  public:
    oriel::AssetResponse serve(std::string_view, std::string_view) const override {
        return {404, {}, {}};
    }
};

// Grants every module command to pages of the own origin, in any window.
class GrantAll final : public oriel::AccessControl {
  public:
    oriel::CallOrigin classify_origin(std::string_view page_origin) const override {
        if (page_origin == "oriel://localhost")
            return {oriel::CallOrigin::Kind::local, {}};
        return {oriel::CallOrigin::Kind::remote, std::string(page_origin)};
    }
    std::vector<oriel::AccessEntry> check_access(std::string_view, std::string_view,
                                                 std::string_view,
                                                 const oriel::CallOrigin& origin) const override {
        if (!origin.is_local())
            return {};
        oriel::AccessEntry entry;
        entry.window_patterns = {"*"};
        return {entry};
    }
    bool own_commands_checked() const override { return false; }
    const oriel::AccessScope* module_scope(std::string_view) const override { return nullptr; }
    const oriel::AccessScope* command_scope(std::uint64_t) const override { return nullptr; }
};

} // namespace

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    if (!outcome.answered)
        return out << "(no answer)";
    out << (outcome.ok ? "resolved " : "rejected ");
    if (outcome.is_bytes)
        return out << outcome.bytes.size() << " bytes";
    return out << outcome.value.dump();
}

const Json* option(const Json& options, std::string_view key) {
    if (!options.is_object())
        return nullptr;
    const auto found = options.find(key);
    return found == options.end() || found->is_null() ? nullptr : &*found;
}

oriel::WindowSpec ModuleHarness::main_window() {
    oriel::WindowSpec window_spec;
    window_spec.label = "main";
    window_spec.title = "Main window";
    window_spec.width = 600;
    window_spec.height = 700;
    return window_spec;
}

ModuleHarness::ModuleHarness(std::vector<std::unique_ptr<oriel::Module>> modules,
                             std::vector<oriel::WindowSpec> windows) {
    oriel::AppDescriptor descriptor;
    descriptor.identity.product_name = "pelmarin";
    descriptor.identity.version = "0.1.0";
    descriptor.identity.identifier = "com.example.app";
    descriptor.windows = std::move(windows);
    descriptor.assets = std::make_shared<NoAssets>();
    descriptor.access = std::make_shared<GrantAll>();

    auto backend = std::make_unique<oriel::headless::HeadlessBackend>();
    backend_ = backend.get();
    oriel::Builder builder;
    for (auto& module : modules)
        builder.module(std::move(module));
    builder.backend(std::move(backend));
    builder.setup([this](oriel::AppHandle&) -> oriel::Expected<void> {
        if (body_)
            body_(*this);
        return {};
    });
    auto built = std::move(builder).build(std::move(descriptor));
    if (!built)
        throw std::runtime_error(built.error().message);
    app_ = std::move(*built);
}

void ModuleHarness::run(std::function<void(ModuleHarness&)> body) {
    body_ = std::move(body);
    app_->run();
}

void ModuleHarness::call_async(const CallSpec& call_spec, std::function<void(Outcome)> done) {
    oriel::InvokeRequest request;
    request.command = call_spec.command;
    request.body = call_spec.args;
    request.window_label = call_spec.window;
    request.webview_label = call_spec.window;
    request.origin = call_spec.origin;
    request.document = call_spec.document;
    app_->route(std::move(request),
                oriel::Resolver([done = std::move(done)](oriel::InvokeResponse response) {
                    Outcome outcome;
                    outcome.answered = true;
                    outcome.ok = response.status == oriel::InvokeResponse::Status::ok;
                    if (const auto* bytes = std::get_if<oriel::Bytes>(&response.payload)) {
                        outcome.is_bytes = true;
                        outcome.bytes = *bytes;
                    } else {
                        outcome.value = std::get<Json>(response.payload);
                    }
                    done(std::move(outcome));
                }));
}

Outcome ModuleHarness::call(const CallSpec& call_spec) {
    Outcome result;
    call_async(call_spec, [&](Outcome outcome) { result = std::move(outcome); });
    return result;
}

oriel::headless::HeadlessWindow& ModuleHarness::window(std::string_view label) {
    for (auto* window : backend_->log()->windows) {
        if (window->label() == label)
            return *window;
    }
    throw std::runtime_error("no window " + std::string(label));
}

} // namespace module_test
