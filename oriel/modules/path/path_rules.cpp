#include "oriel/modules/path/path_rules.h"

#include <array>
#include <utility>

namespace oriel::modules::path_rules {

namespace {

// Whether `c` separates elements of `path`. An extended-length path is taken as it is, so
// only "\" separates in it, as in the shell's other path arithmetic.
bool separates(std::string_view path, char c, PathStyle style) {
    if (style == PathStyle::windows && path.starts_with("\\\\?\\"))
        return c == '\\';
    return is_separator(c, style);
}

// The elements after the root, without empty ones.
std::vector<std::string_view> elements_of(std::string_view path, PathStyle style) {
    std::vector<std::string_view> elements;
    const std::string_view rest = path.substr(root_length(path, style));
    std::size_t i = 0;
    while (i < rest.size()) {
        std::size_t j = i;
        while (j < rest.size() && !separates(path, rest[j], style))
            ++j;
        if (j > i)
            elements.push_back(rest.substr(i, j - i));
        i = j + 1;
    }
    return elements;
}

// A root that ends in a separator is the top of its tree; "C:" alone is not.
bool anchored(std::string_view root, PathStyle style) {
    return !root.empty() && is_separator(root.back(), style);
}

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// What `part` adds below `resolved` when it only adds elements to it: the part itself when it
// has no root, and on Windows "C:x" without its "C:" when `resolved` is on drive C, since
// that reads as relative to the drive's current folder. Nothing when the part has a root of
// its own or when text after `resolved` could change its root: only an absolute path whose
// root stays the same with a separator after it (not "\\?\", say) is taken.
std::optional<std::string_view> elements_below(std::string_view resolved, std::string_view part,
                                               PathStyle style) {
    const std::size_t root = root_length(resolved, style);
    if (!is_absolute(resolved, style))
        return std::nullopt;
    if (root == resolved.size() &&
        root_length(std::string(resolved) + preferred_separator(style), style) != root)
        return std::nullopt;
    const std::size_t part_root = root_length(part, style);
    if (part_root == 0)
        return part;
    if (style == PathStyle::windows && part_root == 2 && root == 3 && resolved[1] == ':' &&
        ascii_upper(resolved[0]) == ascii_upper(part[0]))
        return part.substr(2);
    return std::nullopt;
}

} // namespace

std::string basename(std::string_view path, std::optional<std::string_view> ext, PathStyle style) {
    const std::vector<std::string_view> elements = elements_of(path, style);
    if (elements.empty())
        return {};
    std::string_view name = elements.back();
    if (ext && !ext->empty() && name.size() > ext->size() && name.ends_with(*ext))
        name.remove_suffix(ext->size());
    return std::string(name);
}

Expected<std::string> dirname(std::string_view path, PathStyle style) {
    if (path.empty())
        return fail("the path is empty");
    const std::size_t root = root_length(path, style);
    // A root alone has no parent: it is its own folder.
    const std::string parent = parent_of(path, style).value_or(std::string(path.substr(0, root)));
    if (parent.size() > root)
        return written_root(path, style) + parent.substr(root);
    if (root > 0)
        return written_root(path, style);
    return std::string(".");
}

Expected<std::string> extname(std::string_view path, PathStyle style) {
    if (path.empty())
        return fail("the path is empty");
    const std::string name = basename(path, std::nullopt, style);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name == "..")
        return std::string();
    return name.substr(dot);
}

std::string normalize(std::string_view path, PathStyle style) {
    const std::string root = written_root(path, style);
    const bool top = anchored(root, style);
    std::vector<std::string_view> kept;
    for (std::string_view element : elements_of(path, style)) {
        if (element == ".")
            continue;
        if (element == "..") {
            if (!kept.empty() && kept.back() != "..")
                kept.pop_back();
            else if (!top)
                kept.push_back(element);
            continue;
        }
        kept.push_back(element);
    }
    std::string result = root;
    // A relative path whose first element reads as a drive (".\\C:\\x" without its ".") would
    // become that drive's absolute path; the "." stays in front of it.
    if (style == PathStyle::windows && root.empty() && !kept.empty() &&
        root_length(kept.front(), style) == 2)
        result = ".\\";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            result += preferred_separator(style);
        result += kept[i];
    }
    if (result.empty())
        return ".";
    return result;
}

std::string join(const std::vector<std::string>& parts, PathStyle style) {
    std::string joined;
    const std::string* first = nullptr;
    for (const std::string& part : parts) {
        if (part.empty())
            continue;
        if (!first)
            first = &part;
        if (!joined.empty())
            joined += preferred_separator(style);
        joined += part;
    }
    // On Windows two separators at the start make a network share's root ("\\server\share").
    // Parts that meet at a separator, as "\" and "server\share" do, must not name a server by
    // accident: only a first part that starts with exactly two separators and a name is one.
    if (style == PathStyle::windows && first) {
        const auto separator = [&](std::size_t i) {
            return i < first->size() && is_separator((*first)[i], style);
        };
        const bool share = separator(0) && separator(1) && first->size() > 2 && !separator(2);
        std::size_t leading = 0;
        while (leading < joined.size() && is_separator(joined[leading], style))
            ++leading;
        if (!share && leading > 1)
            joined.erase(0, leading - 1);
    }
    return normalize(joined, style);
}

std::string resolve(const std::vector<std::string>& parts, std::string_view current_directory,
                    PathStyle style) {
    // Applying each part to the path so far would read that whole path again for every part,
    // and a page can send thousands. A part that only adds elements below an absolute path is
    // put on a tail instead, and the tail is applied in one pass when a part with a root of
    // its own comes, or at the end: the same text, so the same result, at the cost of reading
    // each part once.
    const char separator = preferred_separator(style);
    std::string resolved = lexically_absolute("", current_directory, style);
    std::string tail;
    const auto apply_tail = [&] {
        if (tail.empty())
            return;
        resolved += separator;
        resolved += tail;
        tail.clear();
        resolved = lexically_absolute(resolved, {}, style);
    };
    for (const std::string& part : parts) {
        if (part.empty())
            continue;
        if (const std::optional<std::string_view> below = elements_below(resolved, part, style)) {
            if (!tail.empty())
                tail += separator;
            tail += *below;
        } else {
            apply_tail();
            resolved = lexically_absolute(part, resolved, style);
        }
    }
    apply_tail();
    return resolved;
}

std::optional<std::string_view> base_directory_key(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> names{{
        {"Home", "HOME"},           {"Temp", "TEMP"},
        {"Data", "DATA"},           {"LocalData", "LOCALDATA"},
        {"Config", "CONFIG"},       {"Cache", "CACHE"},
        {"AppData", "APPDATA"},     {"AppLocalData", "APPLOCALDATA"},
        {"AppConfig", "APPCONFIG"}, {"AppCache", "APPCACHE"},
        {"AppLog", "APPLOG"},       {"Desktop", "DESKTOP"},
        {"Document", "DOCUMENT"},   {"Download", "DOWNLOAD"},
        {"Picture", "PICTURE"},     {"Audio", "AUDIO"},
        {"Video", "VIDEO"},         {"Public", "PUBLIC"},
        {"Template", "TEMPLATE"},
    }};
    for (const auto& [page_name, key] : names) {
        if (page_name == name)
            return key;
    }
    return std::nullopt;
}

Expected<std::string> resolve_directory(std::string_view name, std::optional<std::string_view> path,
                                        const BaseDirectories& directories, PathStyle style) {
    const std::optional<std::string_view> key = base_directory_key(name);
    if (!key)
        return fail("unknown base directory `" + std::string(name) + "`");
    const auto found = directories.find(*key);
    if (found == directories.end())
        return fail("the base directory `" + std::string(name) + "` is not known on this system");
    if (!path || path->empty())
        return found->second;
    // The result is what a page then reads or writes: a part that climbs above the base
    // ("../../etc/passwd") would name anything on the system under the base's name.
    const std::string base = normalize(found->second, style);
    std::string joined = join({base, std::string(*path)}, style);
    const std::string inside =
        base.empty() || is_separator(base.back(), style) ? base : base + preferred_separator(style);
    if (joined != base && !joined.starts_with(inside))
        return fail("the path `" + std::string(*path) + "` leads out of the base directory `" +
                    std::string(name) + "`");
    return joined;
}

} // namespace oriel::modules::path_rules
