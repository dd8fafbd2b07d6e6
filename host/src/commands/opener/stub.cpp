#include "commands/opener/opener.h"
namespace pelmarin {
const std::string_view opener_page_api_script = "";
namespace {
struct O : oriel::Module {
    std::string_view name() const override { return "opener"; }
    bool handle(oriel::AppHandle&, const oriel::CommandCall&, oriel::Resolver) override {
        return false;
    }
};
} // namespace
std::unique_ptr<oriel::Module> make_opener() {
    return std::make_unique<O>();
}
} // namespace pelmarin
