#pragma once

#include "oriel/core/access.h"
#include "oriel/core/app_descriptor.h"
#include "oriel/core/invoke.h"
#include "oriel/core/module.h"
#include "oriel/core/state_store.h"
#include "oriel/core/task_runtime.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace routing_test {

// Captures what a call was answered with, and how often the sink was reached.
struct Answer {
    std::vector<oriel::InvokeResponse> responses;

    // `command` names the call in the failure text of a resolver dropped without an answer.
    // The Answer must outlive every copy of the resolver.
    oriel::Resolver resolver(std::string command = {}) {
        return oriel::Resolver(
            [this](oriel::InvokeResponse r) { responses.push_back(std::move(r)); },
            std::move(command));
    }
    bool failed_with(const std::string& text) const {
        return responses.size() == 1 &&
               responses[0].status == oriel::InvokeResponse::Status::error && value() == text;
    }
    bool ok() const {
        return responses.size() == 1 && responses[0].status == oriel::InvokeResponse::Status::ok;
    }
    // The JSON payload of the single answer, or null when there is none.
    oriel::Json value() const {
        if (responses.size() != 1 || !std::holds_alternative<oriel::Json>(responses[0].payload))
            return nullptr;
        return std::get<oriel::Json>(responses[0].payload);
    }
};

// An access table that grants exactly the listed command names, with one local entry each,
// to calls from the own origin "oriel://localhost".
class FakeAccess final : public oriel::AccessControl {
  public:
    std::set<std::string, std::less<>> granted;
    bool own_checked = false;

    struct Check {
        std::string command, window, webview;
        oriel::CallOrigin origin;
    };
    mutable std::vector<Check> checks;

    oriel::CallOrigin classify_origin(std::string_view page_origin) const override {
        if (page_origin == "oriel://localhost")
            return {oriel::CallOrigin::Kind::local, {}};
        return {oriel::CallOrigin::Kind::remote, std::string(page_origin)};
    }
    std::vector<oriel::AccessEntry> check_access(std::string_view command,
                                                 std::string_view window_label,
                                                 std::string_view webview_label,
                                                 const oriel::CallOrigin& origin) const override {
        checks.push_back(
            {std::string(command), std::string(window_label), std::string(webview_label), origin});
        if (!origin.is_local() || !granted.contains(command))
            return {};
        oriel::AccessEntry entry;
        entry.window_patterns = {"main"};
        entry.webview_patterns = {"main"};
        entry.scope_id = 7;
        return {entry};
    }
    bool own_commands_checked() const override { return own_checked; }
    const oriel::AccessScope* module_scope(std::string_view) const override { return nullptr; }
    const oriel::AccessScope* command_scope(std::uint64_t) const override { return nullptr; }
};

class InlineTasks final : public oriel::TaskRuntime {
  public:
    void spawn(std::function<void()> task) override { task(); }
};

class FakeApp final : public oriel::AppHandle {
  public:
    std::optional<oriel::WebviewWindow> webview_window(std::string_view) override {
        return std::nullopt;
    }
    oriel::StateStore& state() override { return state_; }
    oriel::TaskRuntime& tasks() override { return tasks_; }
    const oriel::AppDescriptor& descriptor() const override { return descriptor_; }

  private:
    oriel::StateStore state_;
    InlineTasks tasks_;
    oriel::AppDescriptor descriptor_;
};

// A module that knows the listed commands and answers each with "<module>:<command>".
class FakeModule final : public oriel::Module {
  public:
    FakeModule(std::string name, std::set<std::string> commands,
               std::vector<oriel::CommandCall>* seen, std::string script = {})
        : name_(std::move(name)), commands_(std::move(commands)), seen_(seen),
          script_(std::move(script)) {}

    std::string_view name() const override { return name_; }
    std::string_view page_script() const override { return script_; }
    void setup(oriel::AppHandle&) override {
        if (setup_order)
            setup_order->push_back(name_);
    }
    bool handle(oriel::AppHandle&, const oriel::CommandCall& call,
                oriel::Resolver resolver) override {
        if (seen_)
            seen_->push_back(call);
        if (!commands_.contains(call.request.command))
            return false;
        resolver.resolve(name_ + ":" + call.request.command);
        return true;
    }

    std::vector<std::string>* setup_order = nullptr;

  private:
    std::string name_;
    std::set<std::string> commands_;
    std::vector<oriel::CommandCall>* seen_;
    std::string script_;
};

inline oriel::InvokeRequest request(std::string command, std::string origin = "oriel://localhost",
                                    oriel::InvokeBody body = oriel::Json::object()) {
    oriel::InvokeRequest r;
    r.command = std::move(command);
    r.body = std::move(body);
    r.window_label = "main";
    r.webview_label = "main";
    r.origin = std::move(origin);
    return r;
}

} // namespace routing_test
