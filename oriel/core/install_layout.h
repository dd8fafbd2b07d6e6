#pragma once

#include <optional>
#include <string>
#include <string_view>

// Where the running program finds the files it was installed with. A build runs from its
// build folder, with the web-process extension beside the program. An installed program lives
// in `<prefix>/bin` and keeps its private files (the extension, and the marker of the package
// that installed it) in `<prefix>/lib/<package>`, which is where it looks first.
namespace oriel::platform {

// The folder that holds the running program's file, without a trailing slash; empty when the
// system cannot say.
std::string program_directory();

// The private folder of an installed program whose file is in `program_directory`:
// `<prefix>/lib/<package>` for a program in `<prefix>/bin` (the package's folder is fixed when
// the shell is built). Empty when `program_directory` is empty or the root.
std::string private_directory(std::string_view program_directory);

// The name of the marker file that a package installs in the private folder. It holds one
// word naming the kind of package: "deb" for the Debian package, "nsis" for the Windows
// installer. A build folder and a plain `cmake --install` have none.
inline constexpr std::string_view bundle_marker_name = "bundle-type";

// The kind of package named by a marker file's text: its first line, which must be a short
// word of lower-case letters and digits; anything else names none.
std::optional<std::string> parse_bundle_marker(std::string_view text);

// How the running program was installed, from the marker in its private folder; none when it
// runs from a build or was installed without a package.
std::optional<std::string> bundle_type();

} // namespace oriel::platform
