#include "oriel/core/paths.h"
#include "oriel/core/utf16.h"

#include <memory>
#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

namespace oriel {
namespace {

std::string utf8(const wchar_t* text, std::size_t length) {
    return utf16::to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

std::optional<std::string> known_folder(REFKNOWNFOLDERID id) {
    struct TaskMemory {
        void operator()(wchar_t* text) const noexcept { CoTaskMemFree(text); }
    };
    PWSTR raw = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &raw);
    const std::unique_ptr<wchar_t, TaskMemory> path(raw);
    if (FAILED(result) || !path)
        return std::nullopt;
    return utf8(path.get(), wcslen(path.get()));
}

std::optional<std::string> temporary_folder() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(static_cast<DWORD>(std::size(buffer)), buffer);
    if (length == 0 || length > MAX_PATH)
        return std::nullopt;
    return utf8(buffer, length);
}

PlatformFolders user_folders() {
    PlatformFolders folders;
    folders.home = known_folder(FOLDERID_Profile);
    folders.temp = temporary_folder();
    folders.data = known_folder(FOLDERID_RoamingAppData);
    folders.config = folders.data;
    folders.local_data = known_folder(FOLDERID_LocalAppData);
    folders.cache = folders.local_data;
    folders.desktop = known_folder(FOLDERID_Desktop);
    folders.documents = known_folder(FOLDERID_Documents);
    folders.downloads = known_folder(FOLDERID_Downloads);
    folders.pictures = known_folder(FOLDERID_Pictures);
    folders.music = known_folder(FOLDERID_Music);
    folders.videos = known_folder(FOLDERID_Videos);
    folders.public_share = known_folder(FOLDERID_Public);
    folders.templates = known_folder(FOLDERID_Templates);
    return folders;
}

std::string working_directory() {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    std::wstring buffer(needed, L'\0');
    const DWORD length = needed ? GetCurrentDirectoryW(needed, buffer.data()) : 0;
    return length && length < needed ? utf8(buffer.data(), length) : std::string();
}

} // namespace

SystemPaths platform_system_paths() {
    return {PathStyle::windows, &user_folders, &working_directory};
}

} // namespace oriel
