#include "oriel/modules/path/path_module.h"

#include "oriel/core/app_descriptor.h"
#include "oriel/modules/command_table.h"
#include "oriel/modules/path/path_rules.h"

#include <array>

namespace oriel::modules {

namespace {

constexpr std::string_view sequence_expectation = "a sequence";

class PathModule final : public Module {
  public:
    explicit PathModule(SystemPaths system) : system_(std::move(system)) {}

    std::string_view name() const override { return "path"; }
    std::string_view page_script() const override { return path_page_script; }

    bool handle(AppHandle& app, const CommandCall& call, Resolver resolver) override {
        const PathStyle style = system_.style;
        const std::array<CommandEntry, 8> table{{
            {"basename",
             [style](CommandContext& c) -> CommandResult {
                 auto path = c.arguments.required_string("path");
                 if (!path)
                     return fail(path.error());
                 auto ext = c.arguments.optional_string("ext");
                 if (!ext)
                     return fail(ext.error());
                 const std::optional<std::string_view> suffix =
                     *ext ? std::optional<std::string_view>(**ext) : std::nullopt;
                 return Json(path_rules::basename(*path, suffix, style));
             }},
            {"dirname",
             [style](CommandContext& c) { return one_path(c, style, path_rules::dirname); }},
            {"extname",
             [style](CommandContext& c) { return one_path(c, style, path_rules::extname); }},
            {"is_absolute",
             [style](CommandContext& c) -> CommandResult {
                 auto path = c.arguments.required_string("path");
                 if (!path)
                     return fail(path.error());
                 return Json(is_absolute(*path, style));
             }},
            {"join",
             [style](CommandContext& c) -> CommandResult {
                 auto paths = c.arguments.required_string_list("paths", sequence_expectation,
                                                               "a borrowed string");
                 if (!paths)
                     return fail(paths.error());
                 return Json(path_rules::join(*paths, style));
             }},
            {"normalize",
             [style](CommandContext& c) -> CommandResult {
                 auto path = c.arguments.required_string("path");
                 if (!path)
                     return fail(path.error());
                 return Json(path_rules::normalize(*path, style));
             }},
            {"resolve",
             [this, style](CommandContext& c) -> CommandResult {
                 auto paths = c.arguments.required_string_list("paths", sequence_expectation,
                                                               "a borrowed string");
                 if (!paths)
                     return fail(paths.error());
                 return Json(path_rules::resolve(*paths, system_.current_directory(), style));
             }},
            {"resolve_directory",
             [this, style](CommandContext& c) -> CommandResult {
                 auto directory = c.arguments.required_string("directory");
                 if (!directory)
                     return fail(directory.error());
                 auto path = c.arguments.optional_string("path");
                 if (!path)
                     return fail(path.error());
                 const BaseDirectories directories = derive_base_directories(
                     system_.folders(), c.app.descriptor().identity.identifier, style);
                 const std::optional<std::string_view> below =
                     *path ? std::optional<std::string_view>(**path) : std::nullopt;
                 auto resolved =
                     path_rules::resolve_directory(*directory, below, directories, style);
                 if (!resolved)
                     return Unexpected<Error>{resolved.error()};
                 return Json(*resolved);
             }},
        }};
        return dispatch(table, app, call, resolver);
    }

  private:
    static CommandResult one_path(CommandContext& c, PathStyle style,
                                  Expected<std::string> (*rule)(std::string_view, PathStyle)) {
        auto path = c.arguments.required_string("path");
        if (!path)
            return fail(path.error());
        auto result = rule(*path, style);
        if (!result)
            return Unexpected<Error>{result.error()};
        return Json(*result);
    }

    SystemPaths system_;
};

} // namespace

std::unique_ptr<Module> make_path_module(SystemPaths system) {
    return std::make_unique<PathModule>(std::move(system));
}

} // namespace oriel::modules
