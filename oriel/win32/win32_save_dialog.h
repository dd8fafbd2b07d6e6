#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <windows.h>

namespace oriel::win32 {

// Where the user chose to save a file.
struct SaveChoice {
    std::filesystem::path path;
    // A file of that name was there when the user chose it, and the user agreed to replace it.
    bool replaces = false;
};

// The folder a save dialog opens in: the user's Downloads folder, by the core's rule.
std::filesystem::path save_dialog_folder();

// Asks the user where to save a file, with the system's save dialog over `owner`: it opens in
// `folder` with `name` filled in, and asks before replacing a file. Nothing when the user
// cancelled, or when the dialog cannot be shown. The dialog runs a message loop of its own
// until it is answered.
std::optional<SaveChoice> ask_where_to_save(HWND owner, const std::filesystem::path& folder,
                                            std::u16string_view name);

} // namespace oriel::win32
