#pragma once

// The image module's calls as a page makes them, over the codec of a platform.
#include "module_harness.h"
#include "oriel/core/image_codec.h"
#include "oriel/modules/image/image_module.h"
#include "oriel/modules/resources/resources_module.h"

#include <functional>
#include <memory>
#include <vector>

namespace module_test {

inline Json json_bytes(const oriel::Bytes& bytes) {
    return Json(std::vector<int>(bytes.begin(), bytes.end()));
}

// Runs `calls` in order on the image and resources modules over `codec`, each made once the one
// before has been answered, so that a call may use an id that an earlier answer gave; `{rid}` in a
// command's arguments is replaced by the last id answered. The step document_replaced reports
// that the window's document was replaced, as a commit does, and answers null.
inline const CallSpec document_replaced{"<document replaced>"};

inline std::vector<Outcome>
run_image_calls(std::shared_ptr<oriel::ImageCodec> codec, std::vector<CallSpec> calls,
                std::size_t window_bytes = oriel::modules::max_window_image_bytes) {
    std::vector<std::unique_ptr<oriel::Module>> modules;
    auto table = std::make_shared<oriel::modules::ResourceTable>();
    modules.push_back(oriel::modules::make_image_module(table, std::move(codec), window_bytes));
    modules.push_back(oriel::modules::make_resources_module(table));
    ModuleHarness harness(std::move(modules));
    std::vector<Outcome> outcomes;
    std::function<void(std::size_t, Json)> next = [&](std::size_t index, Json rid) {
        if (index == calls.size())
            return;
        CallSpec call = calls[index];
        if (call.command == document_replaced.command) {
            harness.window(call.window).report({oriel::WindowEvent::Kind::document_replaced});
            outcomes.push_back(resolved(nullptr));
            harness.backend().post_to_main([&, index, rid] { next(index + 1, rid); });
            return;
        }
        if (call.args.contains("rid") && call.args["rid"] == "{rid}")
            call.args["rid"] = rid;
        harness.call_async(call, [&, index, rid](Outcome outcome) {
            const Json last = outcome.ok && outcome.value.is_number() ? outcome.value : rid;
            outcomes.push_back(std::move(outcome));
            harness.backend().post_to_main([&, index, last] { next(index + 1, last); });
        });
    };
    harness.run([&](ModuleHarness&) { next(0, nullptr); });
    return outcomes;
}

inline Outcome bytes_answer(oriel::Bytes bytes) {
    Outcome outcome{true, true, nullptr, std::move(bytes), true};
    return outcome;
}

inline const CallSpec read_rgba{"plugin:image|rgba", {{"rid", "{rid}"}}};
inline const CallSpec read_size{"plugin:image|size", {{"rid", "{rid}"}}};

} // namespace module_test
