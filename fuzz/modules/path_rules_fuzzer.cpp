// The path module's arithmetic on paths from any page, in both platforms' notations: no crash,
// and the results keep the promises the module makes: normal forms are normal and stay put,
// resolved paths are absolute and the same as applying the parts one by one, and the parts
// of a path fit together.
//
// Input: path texts separated by NUL bytes; the first one is the path for the functions that
// take one.
#include "oriel/core/paths.h"
#include "oriel/modules/path/path_rules.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace oriel;
namespace rules = oriel::modules::path_rules;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

std::vector<std::string> split(std::string_view input) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = input.find('\0', start);
        parts.emplace_back(input.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// Whether `text`, an element of `path`, holds a separator; in an extended-length path only
// "\" is one.
bool has_separator(std::string_view text, std::string_view path, PathStyle style) {
    const bool verbatim = style == PathStyle::windows && path.starts_with("\\\\?\\");
    for (const char c : text) {
        if (verbatim ? c == '\\' : is_separator(c, style))
            return true;
    }
    return false;
}

// Each part applied to the path so far, one at a time: what `resolve` must give, however it
// gets there.
std::string resolved_part_by_part(const std::vector<std::string>& parts, std::string_view current,
                                  PathStyle style) {
    std::string resolved = lexically_absolute("", current, style);
    for (const std::string& part : parts) {
        if (!part.empty())
            resolved = lexically_absolute(part, resolved, style);
    }
    return resolved;
}

void check_style(const std::vector<std::string>& parts, PathStyle style) {
    const std::string& path = parts.front();
    const std::string current = style == PathStyle::posix ? "/home/u/work" : "C:\\Users\\u\\work";

    // Extended-length and device paths ("\\?\...", "\\.\...", with either separator) are
    // left out of the checks of normal and absolute forms: with a root other than a drive or a
    // share they have none, and written with "/" they are read as other kinds of path once the
    // separators are "\" (left open: they name no file that a page could mean).
    bool device = false;
    for (const auto& part : parts)
        device = device || (style == PathStyle::windows && part.size() >= 4 &&
                            is_separator(part[0], style) && is_separator(part[1], style) &&
                            (part[2] == '?' || part[2] == '.') && is_separator(part[3], style));

    const std::string normal = rules::normalize(path, style);
    check(!normal.empty());
    check(device || rules::normalize(normal, style) == normal);
    check(device || path.empty() || is_absolute(normal, style) == is_absolute(path, style));

    const std::string joined = rules::join(parts, style);
    check(device || rules::normalize(joined, style) == joined);

    const std::string resolved = rules::resolve(parts, current, style);
    check(resolved == resolved_part_by_part(parts, current, style));
    if (!device) {
        check(is_absolute(resolved, style));
        check(rules::resolve({resolved}, current, style) == resolved);
        check(rules::normalize(resolved, style) == resolved);
    }

    const std::string base = rules::basename(path, std::nullopt, style);
    check(!has_separator(base, path, style));
    const std::string without = rules::basename(path, std::string_view(parts.back()), style);
    check(base.starts_with(without));

    const auto directory = rules::dirname(path, style);
    check(directory.has_value() != path.empty());
    const auto extension = rules::extname(path, style);
    check(extension.has_value() != path.empty());
    if (extension && !extension->empty()) {
        check(extension->front() == '.');
        check(base.ends_with(*extension));
    }

    BaseDirectories directories;
    directories["HOME"] = style == PathStyle::posix ? "/home/u" : "C:\\Users\\u";
    if (const auto found = rules::resolve_directory("Home", path, directories, style))
        check(is_absolute(*found, style));
    (void)rules::resolve_directory(path, std::nullopt, directories, style);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = split(std::string_view(reinterpret_cast<const char*>(data), size));
    check_style(parts, PathStyle::posix);
    check_style(parts, PathStyle::windows);
    return 0;
}
