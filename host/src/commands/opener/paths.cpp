#include "commands/opener/paths.h"

#include "commands/opener/errors.h"

namespace pelmarin::opener {

oriel::Expected<std::vector<RevealGroup>> group_by_parent(const std::vector<std::string>& paths,
                                                          PathStyle style) {
    std::vector<RevealGroup> groups;
    for (const std::string& path : paths) {
        std::optional<std::string> parent = parent_of(path, style);
        if (!parent)
            return oriel::fail(path_without_parent(path));
        RevealGroup* group = nullptr;
        for (RevealGroup& existing : groups) {
            if (existing.parent == *parent) {
                group = &existing;
                break;
            }
        }
        if (!group) {
            groups.push_back(RevealGroup{std::move(*parent), {}});
            group = &groups.back();
        }
        group->items.push_back(path);
    }
    return groups;
}

} // namespace pelmarin::opener
