#include "commands/opener/commands.h"

#include "commands/opener/errors.h"
#include "commands/opener/paths.h"
#include "oriel/core/arguments.h"

namespace pelmarin::opener {
namespace {

constexpr std::string_view string_expectation = "a string";

// The system takes the text of an address, a path or a program only up to a NUL character, so
// the scope would judge one text and the system open another: such text is refused.
bool holds_nul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

oriel::Unexpected<oriel::Error> nul_refused(std::string_view key, std::string_view command) {
    return oriel::fail(oriel::ArgumentError{std::string(key), std::string(command),
                                            "the text holds a NUL character"}
                           .message());
}

oriel::Expected<void> open_path_target(Desktop& desktop, const std::string& path,
                                       const std::optional<std::string>& with) {
    return with ? desktop.open_with(*with, path) : desktop.open_default(path);
}

} // namespace

oriel::Expected<void> run_open_url(const oriel::InvokeBody& body, const std::string& command,
                                   const CallScope& scope, Desktop& desktop) {
    const oriel::Arguments arguments(body, command);
    auto url = arguments.required_string("url", string_expectation);
    if (!url)
        return oriel::fail(url.error().message());
    auto with = arguments.optional_string("with", string_expectation);
    if (!with)
        return oriel::fail(with.error().message());
    if (holds_nul(*url))
        return nul_refused("url", command);
    if (*with && holds_nul(**with))
        return nul_refused("with", command);
    if (!url_allowed(scope, *url, *with))
        return oriel::fail(url_not_allowed(*url, *with));
    return *with ? desktop.open_with(**with, *url) : desktop.open_address(*url);
}

oriel::Expected<void> run_open_path(const oriel::InvokeBody& body, const std::string& command,
                                    const CallScope& scope, Desktop& desktop,
                                    std::string_view identifier) {
    const oriel::Arguments arguments(body, command);
    auto path = arguments.required_string("path", string_expectation);
    if (!path)
        return oriel::fail(path.error().message());
    auto with = arguments.optional_string("with", string_expectation);
    if (!with)
        return oriel::fail(with.error().message());
    if (holds_nul(*path))
        return nul_refused("path", command);
    if (*with && holds_nul(**with))
        return nul_refused("with", command);

    const PathStyle style = desktop.path_style();
    // The scope is checked on the canonical path, so that neither ".." nor a link leads out
    // of an allowed folder. A path that does not exist cannot be made canonical; its text,
    // made absolute and normal, is checked instead. What is checked is what is opened: the
    // page's own text could name another file by the time the system reads it (a link
    // changed in between) or read differently there ("D:x" is below drive D's current folder,
    // which only the system knows).
    auto canonical = desktop.canonicalize(*path);
    const std::string checked = canonical
                                    ? std::move(*canonical)
                                    : lexically_absolute(*path, desktop.current_directory(), style);
    const BaseDirectories directories =
        derive_base_directories(desktop.folders(), identifier, style);
    auto allowed = path_allowed(scope, checked, *with, directories, style);
    if (!allowed)
        return oriel::fail(allowed.error().message);
    if (!*allowed)
        return oriel::fail(path_not_allowed(*path, *with));
    return open_path_target(desktop, checked, *with);
}

oriel::Expected<void> run_reveal_item_in_dir(const oriel::InvokeBody& body,
                                             const std::string& command, Desktop& desktop) {
    const oriel::Arguments arguments(body, command);
    auto paths = arguments.required_string_list("paths", "a sequence", "path string");
    if (!paths)
        return oriel::fail(paths.error().message());
    for (const std::string& path : *paths)
        if (holds_nul(path))
            return nul_refused("paths", command);
    return reveal_paths(*paths, desktop);
}

oriel::Expected<void> reveal_paths(const std::vector<std::string>& paths, Desktop& desktop) {
    std::vector<std::string> canonical;
    canonical.reserve(paths.size());
    for (const std::string& path : paths) {
        auto made = desktop.canonicalize(path);
        if (!made)
            return oriel::fail(made.error().message);
        canonical.push_back(std::move(*made));
    }
    if (canonical.empty())
        return {};
    auto groups = group_by_parent(canonical, desktop.path_style());
    if (!groups)
        return oriel::fail(groups.error().message);
    return desktop.reveal(*groups);
}

} // namespace pelmarin::opener
