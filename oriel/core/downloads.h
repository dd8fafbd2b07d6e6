#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// pattern such as "XXXXXX"). The chosen name only ever holds a complete file. An engine that
// writes to a file of its own beside the one it is given, named with `engine_suffix` added,
// is left room for it: a name past what the file system takes would fail the download.
std::string partial_download_name(std::string_view chosen, std::string_view unique,
                                  std::string_view engine_suffix = {});

// What the user is asked before a window closes while downloads that it started are still
// being written: closing cancels them, and their unfinished files go.
struct DownloadCloseQuestion {
    std::string title;
    // The question itself, naming the files (or, past a few, how many more there are), and
    // what answering it does.
    std::string message;
    std::string detail;
    // The answer that cancels the downloads and closes the window, and the one that keeps
    // both; keeping is the safe default.
    std::string cancel_and_close;
    std::string keep;
};

// The question for the downloads writing the files `names` (file names, not paths), in the
// order they started; `names` is not empty.
DownloadCloseQuestion download_close_question(const std::vector<std::string>& names);

} // namespace oriel
