#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// Path arithmetic in either platform's notation, done on text so that both can be tested
// anywhere, and the user's base directories that the shell's modules share.
namespace oriel {

// How a platform writes paths: "/" and one root, or drive letters, UNC shares and "\".
enum class PathStyle { posix, windows };

bool is_separator(char c, PathStyle style);
char preferred_separator(PathStyle style);

// The length of the root of `path`: "/" on POSIX; on Windows a drive ("C:\"), a share
// ("\\server\share\"), or their extended-length forms ("\\?\C:\", "\\?\UNC\server\share\").
std::size_t root_length(std::string_view path, PathStyle style);
bool is_absolute(std::string_view path, PathStyle style);

// The root of `path` as results write it: on Windows with "\" for every separator, except in
// the extended-length forms, which are taken as they are. A device root written with any "/"
// ("//?/", "/\.\") is a device root like "\\.\" to the system, not an extended-length one, so
// it is written "\\.\": with "\" alone its "?" would make it one.
std::string written_root(std::string_view path, PathStyle style);

// The folder that holds `path`, or nothing for a root (and for the empty path).
std::optional<std::string> parent_of(std::string_view path, PathStyle style);

// `folder` + one separator + `name`, with no separator doubled.
std::string join_path(std::string_view folder, std::string_view name, PathStyle style);

// `path` made absolute against `current_directory`, with "." and ".." resolved by their text
// and repeated separators joined. Links are not looked at: this is for paths that cannot be
// made canonical.
std::string lexically_absolute(std::string_view path, std::string_view current_directory,
                               PathStyle style);

// The platform's own folders, from which the base directories are made. Each is absolute
// and canonical where the platform knows it, empty otherwise.
struct PlatformFolders {
    std::optional<std::string> home;
    std::optional<std::string> temp;
    std::optional<std::string> data;
    std::optional<std::string> local_data;
    std::optional<std::string> config;
    std::optional<std::string> cache;
    std::optional<std::string> desktop;
    std::optional<std::string> documents;
    std::optional<std::string> downloads;
    std::optional<std::string> pictures;
    std::optional<std::string> music;
    std::optional<std::string> videos;
    std::optional<std::string> public_share;
    std::optional<std::string> templates;
};

// The base directories by their upper-case names ("HOME", "APPDATA", ...).
using BaseDirectories = std::map<std::string, std::string, std::less<>>;

// The base directories made from the platform's folders and the application's identifier:
//   HOME, TEMP                                  the user's home and temporary folders
//   DATA, LOCALDATA, CONFIG, CACHE              the user's data, local data, configuration
//                                               and cache folders
//   APPDATA, APPLOCALDATA, APPCONFIG, APPCACHE  the same four, each with the application's
//                                               identifier appended
//   APPLOG                                      APPLOCALDATA + "logs"
//   DESKTOP, DOCUMENT, DOWNLOAD, PICTURE,       the user's special folders
//   AUDIO, VIDEO, PUBLIC, TEMPLATE
// A folder that the platform does not know, or that is not absolute, leaves its names out.
BaseDirectories derive_base_directories(const PlatformFolders& folders, std::string_view identifier,
                                        PathStyle style);

// Where the platform keeps its paths: the notation, the user's folders and the working
// directory. Each backend's operating-system layer supplies one.
struct SystemPaths {
    PathStyle style = PathStyle::posix;
    std::function<PlatformFolders()> folders;
    std::function<std::string()> current_directory;
};

// The system paths of the platform the program was built for.
SystemPaths platform_system_paths();

} // namespace oriel
