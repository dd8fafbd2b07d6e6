#pragma once

#include "oriel/core/expected.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelmarin::opener {

// How a platform writes paths: "/" and one root, or drive letters, UNC shares and "\".
enum class PathStyle { posix, windows };

// The paths to show selected in one folder of the file browser.
struct RevealGroup {
    std::string parent;
    std::vector<std::string> items;
};

// The platform's own folders, from which the file-system scope's base-directory variables
// are made. Each is absolute and canonical where the platform knows it, empty otherwise.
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

// The platform layer that carries out what the opener's decisions allow. The decisions
// never touch the system themselves, so they can be tested against a recording layer.
// Every function may block and is called on a worker thread; several calls may run at once.
class Desktop {
  public:
    virtual ~Desktop() = default;

    // Hands an address to the desktop's default handler for its scheme. The address is never
    // looked up in the file system: a folder named "https:" beside the program must not turn
    // "https://../../etc" into a path.
    virtual oriel::Expected<void> open_address(const std::string& address) = 0;
    // Hands a file or a folder to the desktop's default application for it.
    virtual oriel::Expected<void> open_default(const std::string& target) = 0;
    // Starts `program` with `target` as its one argument.
    virtual oriel::Expected<void> open_with(const std::string& program,
                                            const std::string& target) = 0;
    // The absolute path with every link resolved, or the system's error for `path`.
    virtual oriel::Expected<std::string> canonicalize(const std::string& path) = 0;
    // Shows each group's items selected in their folder. A file browser that cannot show
    // them is not a failure.
    virtual oriel::Expected<void> reveal(const std::vector<RevealGroup>& groups) = 0;

    virtual PathStyle path_style() const = 0;
    virtual PlatformFolders folders() = 0;
    virtual std::string current_directory() = 0;
};

// The layer of the platform that the program was built for.
std::shared_ptr<Desktop> make_platform_desktop();

} // namespace pelmarin::opener
