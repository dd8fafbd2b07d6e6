#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The Windows calls that the opener makes, as a table of functions. The decisions about which
// call to make with which fields are written against this table, so that they can be checked
// on any platform with a table that records the calls; the real table only passes them on.
namespace pelmarin::opener::win32 {

// UTF-16 text, as the wide Windows functions take it.
using WideString = std::u16string;

inline constexpr std::uint32_t shell_execute_info_size = 112; // sizeof(SHELLEXECUTEINFOW)
inline constexpr std::int32_t show_normal = 1;                // SW_SHOWNORMAL

// The fields of SHELLEXECUTEINFOW that the opener decides. The real table copies them into
// the structure and leaves every other field zero.
struct ShellExecuteInfo {
    std::uint32_t size = 0;  // cbSize
    std::uint32_t mask = 0;  // fMask
    bool has_window = false; // hwnd: the opener never names one
    std::optional<WideString> verb;
    WideString file;
    std::optional<WideString> parameters;
    std::optional<WideString> directory;
    std::int32_t show = 0;                // nShow
    std::optional<WideString> class_name; // lpClass

    bool operator==(const ShellExecuteInfo&) const = default;
};

// An item list (PIDLIST_ABSOLUTE) as a number; zero is none.
using ItemList = std::uintptr_t;

enum class FileKind { missing, directory, other };

enum class KnownFolder {
    profile,
    temp,
    roaming_app_data,
    local_app_data,
    desktop,
    documents,
    downloads,
    pictures,
    music,
    videos,
    public_folder,
    templates,
};

struct ShellApi {
    // GetFileAttributesW.
    std::function<FileKind(const WideString& path)> file_kind;
    // The final path of an open handle to `path` (CreateFileW, GetFinalPathNameByHandleW),
    // or the last error code.
    std::function<std::variant<WideString, std::uint32_t>(const WideString& path)> final_path;
    // CoInitialize(NULL); its result is not used.
    std::function<void()> co_initialize;
    // ILCreateFromPathW; zero on failure.
    std::function<ItemList(const WideString& path)> create_item_list;
    // SHOpenFolderAndSelectItems; the HRESULT.
    std::function<std::int32_t(ItemList folder, const std::vector<ItemList>& items,
                               std::uint32_t flags)>
        open_folder_and_select_items;
    // ILFree.
    std::function<void(ItemList)> free_item_list;
    // ShellExecuteExW; nothing on success, the last error code on failure.
    std::function<std::optional<std::uint32_t>(const ShellExecuteInfo& info)> shell_execute;
    // FormatMessageW's text for a system error code, in UTF-8, without the line break.
    std::function<std::string(std::uint32_t code)> error_message;
    std::function<std::optional<WideString>(KnownFolder folder)> known_folder;
    std::function<WideString()> current_directory;
};

} // namespace pelmarin::opener::win32
