#pragma once

#include "oriel/core/expected.h"
#include "oriel/core/paths.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelmarin::opener {

using oriel::PathStyle;
using oriel::PlatformFolders;

// The paths to show selected in one folder of the file browser.
struct RevealGroup {
    std::string parent;
    std::vector<std::string> items;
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
