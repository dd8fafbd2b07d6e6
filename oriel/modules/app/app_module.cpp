#include "oriel/modules/app/app_module.h"

#include "oriel/core/app_descriptor.h"
#include "oriel/core/version.h"
#include "oriel/modules/command_table.h"

#include <array>

namespace oriel::modules {

namespace {

class AppModule final : public Module {
  public:
    explicit AppModule(BundleTypeLookup bundle_type)
        : table_{{
              {"name",
               [](CommandContext& c) -> CommandResult {
                   return Json(c.app.descriptor().identity.product_name);
               }},
              {"version",
               [](CommandContext& c) -> CommandResult {
                   return Json(c.app.descriptor().identity.version);
               }},
              {"identifier",
               [](CommandContext& c) -> CommandResult {
                   return Json(c.app.descriptor().identity.identifier);
               }},
              {"shell_version",
               [](CommandContext&) -> CommandResult { return Json(std::string(shell_version)); }},
              {"bundle_type",
               [lookup = std::move(bundle_type)](CommandContext&) -> CommandResult {
                   std::optional<std::string> type = lookup ? lookup() : std::nullopt;
                   return type ? Json(*type) : Json(nullptr);
               }},
          }} {}

    std::string_view name() const override { return "app"; }
    std::string_view page_script() const override { return app_page_script; }

    bool handle(AppHandle& app, const CommandCall& call, Resolver resolver) override {
        return dispatch(table_, app, call, resolver);
    }

  private:
    std::array<CommandEntry, 5> table_;
};

} // namespace

std::unique_ptr<Module> make_app_module(BundleTypeLookup bundle_type) {
    return std::make_unique<AppModule>(std::move(bundle_type));
}

} // namespace oriel::modules
