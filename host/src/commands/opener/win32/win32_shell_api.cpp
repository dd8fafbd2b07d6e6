// The real Windows calls behind the opener's function table.
#include "commands/opener/win32/shell_desktop.h"
#include "commands/opener/win32/windows_text.h"

#include <memory>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <windows.h>

static_assert(sizeof(SHELLEXECUTEINFOW) == pelmarin::opener::win32::shell_execute_info_size,
              "SHELLEXECUTEINFOW must be the 112-byte structure of 64-bit Windows");
static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide strings must be UTF-16");
static_assert(SW_SHOWNORMAL == pelmarin::opener::win32::show_normal);

namespace pelmarin::opener::win32 {
namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};
using HandlePtr = std::unique_ptr<void, HandleCloser>;

struct CoTaskMemDeleter {
    void operator()(wchar_t* text) const noexcept { CoTaskMemFree(text); }
};
using CoTaskString = std::unique_ptr<wchar_t, CoTaskMemDeleter>;

const wchar_t* wide(const WideString& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

const wchar_t* wide_or_null(const std::optional<WideString>& text) {
    return text ? wide(*text) : nullptr;
}

WideString from_wide(const wchar_t* text, std::size_t length) {
    return WideString(reinterpret_cast<const char16_t*>(text), length);
}

WideString from_wide(const wchar_t* text) {
    return text ? from_wide(text, wcslen(text)) : WideString();
}

std::variant<WideString, std::uint32_t> final_path(const WideString& path) {
    // Backup semantics let the handle be opened on folders too; no access is asked for.
    HandlePtr handle(CreateFileW(wide(path), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE)
        return static_cast<std::uint32_t>(GetLastError());
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = GetFinalPathNameByHandleW(
            handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()), VOLUME_NAME_DOS);
        if (length == 0)
            return static_cast<std::uint32_t>(GetLastError());
        if (length < buffer.size())
            return from_wide(buffer.data(), length);
        buffer.resize(length);
    }
}

std::optional<std::uint32_t> shell_execute(const ShellExecuteInfo& request) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = request.size;
    info.fMask = request.mask;
    info.hwnd = nullptr;
    info.lpVerb = wide_or_null(request.verb);
    info.lpFile = wide(request.file);
    info.lpParameters = wide_or_null(request.parameters);
    info.lpDirectory = wide_or_null(request.directory);
    info.nShow = request.show;
    info.lpClass = wide_or_null(request.class_name);
    if (!ShellExecuteExW(&info))
        return static_cast<std::uint32_t>(GetLastError());
    return std::nullopt;
}

std::string error_message(std::uint32_t code) {
    wchar_t buffer[2048];
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
    if (length == 0)
        return "Unknown error";
    WideString text = from_wide(buffer, length);
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' '))
        text.pop_back();
    return to_utf8(text);
}

std::optional<WideString> known_folder(KnownFolder folder) {
    if (folder == KnownFolder::temp) {
        wchar_t buffer[MAX_PATH + 1];
        const DWORD length = GetTempPathW(static_cast<DWORD>(std::size(buffer)), buffer);
        if (length == 0 || length > MAX_PATH)
            return std::nullopt;
        return from_wide(buffer, length);
    }
    REFKNOWNFOLDERID id = [&]() -> REFKNOWNFOLDERID {
        switch (folder) {
        case KnownFolder::profile:
            return FOLDERID_Profile;
        case KnownFolder::roaming_app_data:
            return FOLDERID_RoamingAppData;
        case KnownFolder::local_app_data:
            return FOLDERID_LocalAppData;
        case KnownFolder::desktop:
            return FOLDERID_Desktop;
        case KnownFolder::documents:
            return FOLDERID_Documents;
        case KnownFolder::downloads:
            return FOLDERID_Downloads;
        case KnownFolder::pictures:
            return FOLDERID_Pictures;
        case KnownFolder::music:
            return FOLDERID_Music;
        case KnownFolder::videos:
            return FOLDERID_Videos;
        case KnownFolder::public_folder:
            return FOLDERID_Public;
        case KnownFolder::templates:
        case KnownFolder::temp:
            break;
        }
        return FOLDERID_Templates;
    }();
    PWSTR raw = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &raw);
    CoTaskString path(raw);
    if (FAILED(result) || !path)
        return std::nullopt;
    return from_wide(path.get());
}

WideString current_directory() {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0)
        return WideString();
    std::wstring buffer(needed, L'\0');
    const DWORD length = GetCurrentDirectoryW(needed, buffer.data());
    return from_wide(buffer.data(), length < needed ? length : 0);
}

} // namespace

ShellApi make_win32_shell_api() {
    ShellApi api;
    api.file_kind = [](const WideString& path) {
        const DWORD attributes = GetFileAttributesW(wide(path));
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return FileKind::missing;
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::directory : FileKind::other;
    };
    api.final_path = final_path;
    api.co_initialize = [] { (void)CoInitialize(NULL); };
    api.create_item_list = [](const WideString& path) {
        return reinterpret_cast<ItemList>(ILCreateFromPathW(wide(path)));
    };
    api.open_folder_and_select_items = [](ItemList folder, const std::vector<ItemList>& items,
                                          std::uint32_t flags) {
        std::vector<PCUITEMID_CHILD> children;
        children.reserve(items.size());
        for (const ItemList item : items)
            children.push_back(reinterpret_cast<PCUITEMID_CHILD>(item));
        return static_cast<std::int32_t>(
            SHOpenFolderAndSelectItems(reinterpret_cast<PCIDLIST_ABSOLUTE>(folder),
                                       static_cast<UINT>(children.size()), children.data(), flags));
    };
    api.free_item_list = [](ItemList item) { ILFree(reinterpret_cast<PIDLIST_RELATIVE>(item)); };
    api.shell_execute = shell_execute;
    api.error_message = error_message;
    api.known_folder = known_folder;
    api.current_directory = current_directory;
    return api;
}

} // namespace pelmarin::opener::win32

namespace pelmarin::opener {

std::shared_ptr<Desktop> make_platform_desktop() {
    return win32::make_shell_desktop(win32::make_win32_shell_api());
}

} // namespace pelmarin::opener
