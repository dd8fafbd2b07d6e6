#include "oriel/core/paths.h"

#include <vector>

namespace oriel {
namespace {

bool is_drive_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The end of the path element that starts at `from`, including the separator after it.
std::size_t past_element(std::string_view path, std::size_t from, bool verbatim) {
    std::size_t i = from;
    while (i < path.size() && !(path[i] == '\\' || (!verbatim && path[i] == '/')))
        ++i;
    return i < path.size() ? i + 1 : i;
}

std::size_t windows_root_length(std::string_view path) {
    const auto sep = [&](std::size_t i) {
        return i < path.size() && is_separator(path[i], PathStyle::windows);
    };
    if (path.starts_with("\\\\?\\")) {
        const std::string_view rest = path.substr(4);
        if (rest.size() >= 4 && (rest.substr(0, 4) == "UNC\\" || rest.substr(0, 4) == "unc\\")) {
            const std::size_t server_end = past_element(path, 8, true);
            return past_element(path, server_end, true);
        }
        if (rest.size() >= 2 && is_drive_letter(rest[0]) && rest[1] == ':')
            return rest.size() >= 3 && rest[2] == '\\' ? 7 : 6;
        return past_element(path, 4, true);
    }
    // A device path ("\\.\pipe"), and one of either kind written with any "/", which the
    // system reads as a device path too: the root is the device.
    if (sep(0) && sep(1) && path.size() >= 4 && (path[2] == '.' || path[2] == '?') && sep(3))
        return past_element(path, 4, false);
    if (sep(0) && sep(1)) {
        // A share needs its server, and a server its share. Without them (two separators
        // alone, a third right after them, "\\server" or "\\server\\x") the path names no
        // share; it is read as below the current drive's root, which keeps it from passing
        // for an absolute path that names nothing.
        if (path.size() == 2 || sep(2))
            return 1;
        const std::size_t server_end = past_element(path, 2, false);
        if (server_end >= path.size() || sep(server_end))
            return 1;
        return past_element(path, server_end, false);
    }
    if (path.size() >= 2 && is_drive_letter(path[0]) && path[1] == ':')
        return sep(2) ? 3 : 2;
    return sep(0) ? 1 : 0;
}

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool is_verbatim(std::string_view path, PathStyle style) {
    return style == PathStyle::windows && path.starts_with("\\\\?\\");
}

// A folder as the base directories give it: no separator after its last element (the
// system's temporary folder ends in one), but a root keeps its own.
std::string without_trailing_separators(std::string_view path, PathStyle style) {
    const bool verbatim = is_verbatim(path, style);
    const std::size_t root = root_length(path, style);
    std::size_t end = path.size();
    while (end > root && (verbatim ? path[end - 1] == '\\' : is_separator(path[end - 1], style)))
        --end;
    return std::string(path.substr(0, end));
}

} // namespace

std::string join_path(std::string_view folder, std::string_view name, PathStyle style) {
    std::string path(folder);
    if (!path.empty() && !is_separator(path.back(), style))
        path += preferred_separator(style);
    path += name;
    return path;
}

bool is_separator(char c, PathStyle style) {
    return c == '/' || (style == PathStyle::windows && c == '\\');
}

char preferred_separator(PathStyle style) {
    return style == PathStyle::windows ? '\\' : '/';
}

std::size_t root_length(std::string_view path, PathStyle style) {
    if (style == PathStyle::windows)
        return windows_root_length(path);
    return path.starts_with('/') ? 1 : 0;
}

bool is_absolute(std::string_view path, PathStyle style) {
    if (style == PathStyle::posix)
        return path.starts_with('/');
    // "C:" and a lone "\" are relative to a drive's or the process's current folder; every
    // longer root, a share's ("\\server\share") and a device's ("\\.\pipe") with or without
    // a separator after them, names its place on its own.
    return root_length(path, style) > 2;
}

std::string written_root(std::string_view path, PathStyle style) {
    std::string root(path.substr(0, root_length(path, style)));
    if (style == PathStyle::windows && !is_verbatim(path, style)) {
        for (char& c : root) {
            if (c == '/')
                c = '\\';
        }
        if (root.starts_with("\\\\?\\"))
            root[2] = '.';
    }
    return root;
}

std::optional<std::string> parent_of(std::string_view path, PathStyle style) {
    const bool verbatim = is_verbatim(path, style);
    const auto separator = [&](char c) { return verbatim ? c == '\\' : is_separator(c, style); };
    const std::size_t root = root_length(path, style);
    std::size_t end = path.size();
    while (end > root && separator(path[end - 1]))
        --end;
    if (end <= root)
        return std::nullopt;
    std::size_t last = end;
    while (last > root && !separator(path[last - 1]))
        --last;
    // path[last - 1] is now the separator before the final element, or we reached the root.
    std::size_t parent_end = last;
    while (parent_end > root && separator(path[parent_end - 1]))
        --parent_end;
    return std::string(path.substr(0, parent_end));
}

std::string lexically_absolute(std::string_view path, std::string_view current_directory,
                               PathStyle style) {
    std::string full;
    if (is_absolute(path, style)) {
        full = path;
    } else if (style == PathStyle::windows && root_length(path, style) == 2) {
        // "C:x" is relative to the current folder of drive C, which the system resolves it
        // against: the current folder itself when that is on the same drive. Another drive's
        // current folder is not known here, so its root stands in for it.
        if (root_length(current_directory, style) == 3 &&
            ascii_upper(current_directory[0]) == ascii_upper(path[0]) &&
            current_directory[1] == ':') {
            full = std::string(current_directory);
            full += preferred_separator(style);
            full += path.substr(2);
        } else {
            full = std::string(path.substr(0, 2)) + "\\" + std::string(path.substr(2));
        }
    } else if (style == PathStyle::windows && root_length(path, style) == 1) {
        // "\x" is relative to the current drive.
        full = std::string(current_directory.substr(0, root_length(current_directory, style)));
        if (!full.empty() && is_separator(full.back(), style))
            full.pop_back();
        full += path;
    } else {
        full = current_directory;
        full += preferred_separator(style);
        full += path;
    }

    const bool verbatim = is_verbatim(full, style);
    const auto separator = [&](char c) { return verbatim ? c == '\\' : is_separator(c, style); };
    const std::size_t root = root_length(full, style);
    std::string result = written_root(full, style);
    std::vector<std::string_view> elements;
    const std::string_view rest = std::string_view(full).substr(root);
    std::size_t i = 0;
    while (i <= rest.size()) {
        std::size_t j = i;
        while (j < rest.size() && !separator(rest[j]))
            ++j;
        const std::string_view element = rest.substr(i, j - i);
        if (element == "..") {
            if (!elements.empty())
                elements.pop_back();
        } else if (!element.empty() && element != ".") {
            elements.push_back(element);
        }
        i = j + 1;
    }
    const char joiner = preferred_separator(style);
    for (std::size_t k = 0; k < elements.size(); ++k) {
        if (k > 0 || (!result.empty() && !is_separator(result.back(), style)))
            result += joiner;
        result += elements[k];
    }
    return result;
}

BaseDirectories derive_base_directories(const PlatformFolders& folders, std::string_view identifier,
                                        PathStyle style) {
    BaseDirectories directories;
    const auto put = [&](const char* name, const std::optional<std::string>& folder) {
        if (folder && is_absolute(*folder, style))
            directories.emplace(name, without_trailing_separators(*folder, style));
    };
    const auto put_app = [&](const char* name, const std::optional<std::string>& folder,
                             std::string_view below = {}) {
        if (!folder || !is_absolute(*folder, style) || identifier.empty())
            return;
        std::string path =
            join_path(without_trailing_separators(*folder, style), identifier, style);
        if (!below.empty())
            path = join_path(path, below, style);
        directories.emplace(name, std::move(path));
    };
    put("HOME", folders.home);
    put("TEMP", folders.temp);
    put("DATA", folders.data);
    put("LOCALDATA", folders.local_data);
    put("CONFIG", folders.config);
    put("CACHE", folders.cache);
    put_app("APPDATA", folders.data);
    put_app("APPLOCALDATA", folders.local_data);
    put_app("APPCONFIG", folders.config);
    put_app("APPCACHE", folders.cache);
    put_app("APPLOG", folders.local_data, "logs");
    put("DESKTOP", folders.desktop);
    put("DOCUMENT", folders.documents);
    put("DOWNLOAD", folders.downloads);
    put("PICTURE", folders.pictures);
    put("AUDIO", folders.music);
    put("VIDEO", folders.videos);
    put("PUBLIC", folders.public_share);
    put("TEMPLATE", folders.templates);
    return directories;
}

} // namespace oriel
