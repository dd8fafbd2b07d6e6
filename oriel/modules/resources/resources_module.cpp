#include "oriel/modules/resources/resources_module.h"

#include "oriel/core/window_control.h"
#include "oriel/modules/argument_values.h"
#include "oriel/modules/command_table.h"

#include <array>

namespace oriel::modules {

namespace {

class ResourcesModule final : public Module {
  public:
    explicit ResourcesModule(std::shared_ptr<ResourceTable> table)
        : table_(std::move(table)), commands_{
                                        {{"close", [this](CommandContext& c) -> CommandResult {
                                              auto rid = required_u32(c.arguments, "rid");
                                              if (!rid)
                                                  return fail(rid.error());
                                              if (!table_->close(document_of(c.call.request), *rid))
                                                  return oriel::fail(resource_not_found(*rid));
                                              return Json(nullptr);
                                          }}}} {}

    std::string_view name() const override { return "resources"; }
    bool handle(AppHandle& app, const CommandCall& call, Resolver resolver) override {
        return dispatch(commands_, app, call, resolver);
    }
    bool window_event(AppHandle&, const WindowEvent& event) override {
        if (event.kind == WindowEvent::Kind::destroyed)
            table_->drop_window(event.window_label);
        // What the page made goes with it, and no later document of the window reaches it.
        if (event.kind == WindowEvent::Kind::document_replaced)
            table_->drop_documents(event.window_label);
        return false;
    }

  private:
    std::shared_ptr<ResourceTable> table_;
    std::array<CommandEntry, 1> commands_;
};

} // namespace

std::unique_ptr<Module> make_resources_module(std::shared_ptr<ResourceTable> table) {
    return std::make_unique<ResourcesModule>(std::move(table));
}

} // namespace oriel::modules
