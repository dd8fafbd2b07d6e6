#pragma once

#include "commands/opener/desktop.h"
#include "commands/opener/scope.h"
#include "oriel/core/module.h"

#include <memory>
#include <string_view>

namespace pelmarin {

// The page script that gives the global bridge object its read-only member `opener`; it
// belongs among the application's global page scripts.
extern const std::string_view opener_page_api_script;

// The opener on the platform's own desktop layer.
std::unique_ptr<oriel::Module> make_opener();

namespace opener {

// Sends clicks on links to other sites to the system's browser; the module's page script.
extern const std::string_view link_interception_script;

// The module's entry in the shared state store, which each command looks up before it acts.
struct OpenerState {
    std::shared_ptr<Desktop> desktop;
    std::shared_ptr<ScopeCache> scopes;
};

// The module "opener": open_url, open_path and reveal_item_in_dir, each run as its own task
// on the shell's task run-time.
class Opener final : public oriel::Module {
  public:
    explicit Opener(std::shared_ptr<Desktop> desktop);

    std::string_view name() const override { return "opener"; }
    std::string_view page_script() const override { return link_interception_script; }
    void setup(oriel::AppHandle& app) override;
    bool handle(oriel::AppHandle& app, const oriel::CommandCall& call,
                oriel::Resolver resolver) override;

  private:
    std::shared_ptr<Desktop> desktop_;
    std::shared_ptr<ScopeCache> scopes_;
};

std::unique_ptr<oriel::Module> make_opener(std::shared_ptr<Desktop> desktop);

} // namespace opener
} // namespace pelmarin
