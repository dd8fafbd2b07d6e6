#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace oriel {

// The file name offered in the save dialog for a name that a page or a server suggested.
// Whatever the page says, the result is one plain file name: no folder part (so no "..", no
// absolute path), no leading dot (no hidden file such as ".bashrc"), no control or
// direction-changing characters (which can disguise an extension), none of the characters
// that Windows refuses, no device name such as "CON", at most 255 bytes with its extension
// kept, and never empty.
std::string sanitize_download_name(std::string_view suggested);

// The name used when nothing usable is left of a suggested name.
inline constexpr std::string_view fallback_download_name = "download";

// The folder the save dialog opens in: the user's configured download folder, else the
// "Downloads" folder in the home folder where there is one, else the home folder itself.
std::filesystem::path download_folder(const std::optional<std::filesystem::path>& configured,
                                      const std::filesystem::path& home,
                                      bool home_downloads_exists);

// The name of the file that a download is written to until it is complete, beside the chosen
// file: hidden, and marked as partial. `unique` is what makes it unique (a temporary-file
// pattern such as "XXXXXX"). The chosen name only ever holds a complete file.
std::string partial_download_name(std::string_view chosen, std::string_view unique);

} // namespace oriel
