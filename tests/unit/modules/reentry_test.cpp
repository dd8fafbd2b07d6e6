#include "module_harness.h"
#include "oriel/core/window_control.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace module_test {
namespace {

using oriel::WindowEvent;

// A module whose one command has a window report an event while the call runs, and that keeps
// every close from happening, so that the event's answer shows that the event reached it.
class ReportingModule final : public oriel::Module {
  public:
    std::function<bool()> report;
    std::vector<WindowEvent::Kind> seen;

    std::string_view name() const override { return "probe"; }
    bool handle(oriel::AppHandle&, const oriel::CommandCall& call,
                oriel::Resolver resolver) override {
        if (call.request.command != "report")
            return false;
        resolver.resolve(Json{{"prevented", report()}});
        return true;
    }
    bool window_event(oriel::AppHandle&, const WindowEvent& event) override {
        seen.push_back(event.kind);
        return event.kind == WindowEvent::Kind::close_requested;
    }
};

TEST(ModuleCalls, an_event_that_a_call_raises_at_once_reaches_the_modules_and_the_call_answers) {
    auto module = std::make_unique<ReportingModule>();
    ReportingModule& probe = *module;
    std::vector<std::unique_ptr<oriel::Module>> modules;
    modules.push_back(std::move(module));
    ModuleHarness harness(std::move(modules));

    struct Answered {
        Outcome outcome;
        std::vector<WindowEvent::Kind> seen;
    };
    const std::vector<WindowEvent::Kind> kinds = {WindowEvent::Kind::close_requested,
                                                  WindowEvent::Kind::resized};
    std::vector<Answered> answered;
    harness.run([&](ModuleHarness& h) {
        for (const auto kind : kinds) {
            probe.report = [&h, kind] { return h.window("main").report(WindowEvent{kind}); };
            probe.seen.clear();
            const Outcome outcome = h.call({"plugin:probe|report"});
            answered.push_back({outcome, probe.seen});
        }
    });
    ASSERT_EQ(answered.size(), kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const bool close = kinds[i] == WindowEvent::Kind::close_requested;
        EXPECT_EQ(answered[i].outcome, resolved(Json{{"prevented", close}})) << i;
        EXPECT_EQ(answered[i].seen, std::vector<WindowEvent::Kind>{kinds[i]}) << i;
    }
}

} // namespace
} // namespace module_test
