#include "oriel/core/utf16.h"
#include "oriel/win32/webview2/runtime_lookup.h"
#include "oriel/win32/webview2/webview2_engine.h"

#include <shlobj.h>
#include <windows.h>

namespace oriel::webview2 {

namespace {

const wchar_t* wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

std::u16string known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::u16string folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path)
        folder = reinterpret_cast<const char16_t*>(path);
    CoTaskMemFree(path);
    return folder;
}

std::u16string program_folder() {
    std::u16string path(32768, u'\0');
    const DWORD length = GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(path.data()),
                                            static_cast<DWORD>(path.size()));
    path.resize(length);
    const auto slash = path.find_last_of(u"\\/");
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

std::optional<std::u16string> read_value(const ClientKey& key, std::u16string_view name) {
    const HKEY root =
        key.root == RegistryRoot::local_machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const std::u16string value_name(name);
    DWORD type = 0;
    DWORD size = 0;
    if (RegGetValueW(root, wide(key.path), wide(value_name), RRF_RT_REG_SZ, &type, nullptr,
                     &size) != ERROR_SUCCESS ||
        size < sizeof(wchar_t))
        return std::nullopt;
    std::u16string value(size / sizeof(char16_t), u'\0');
    if (RegGetValueW(root, wide(key.path), wide(value_name), RRF_RT_REG_SZ, &type, value.data(),
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    value.resize(size / sizeof(char16_t));
    while (!value.empty() && value.back() == u'\0')
        value.pop_back();
    return value;
}

bool file_exists(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(wide(path));
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The installed runtime's own entry point, which its loader calls with the caller's user data
// folder and options; the first argument asks it to check for a browser process already
// running with other options, the second names an installed (not a fixed) runtime.
using ClientEntryPoint = HRESULT(STDMETHODCALLTYPE*)(
    bool check_running_instance, int runtime_type, PCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

} // namespace

Expected<CreateEnvironment> installed_runtime() {
    const auto keys = evergreen_client_keys(known_folder(FOLDERID_ProgramFilesX86),
                                            known_folder(FOLDERID_LocalAppData));
    const std::optional<RuntimeLocation> runtime =
        find_runtime(program_folder(), keys, &read_value, &file_exists);
    if (!runtime)
        return fail(missing_runtime_message);
    // The library stays loaded for the life of the process: the engine's objects live in it.
    const HMODULE library =
        LoadLibraryExW(wide(runtime->library), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library)
        return fail(std::string(missing_runtime_message) + " (" + utf16::to_utf8(runtime->library) +
                    " cannot be loaded)");
    if (runtime->kind == RuntimeLocation::Kind::loader) {
        const auto create = reinterpret_cast<CreateEnvironmentWithOptions>(reinterpret_cast<void*>(
            GetProcAddress(library, "CreateCoreWebView2EnvironmentWithOptions")));
        if (!create)
            return fail(std::string(missing_runtime_message) + " (" +
                        utf16::to_utf8(runtime->library) + " is not the WebView2 loader)");
        return CreateEnvironment(
            [create](PCWSTR user_data, ICoreWebView2EnvironmentOptions* options,
                     ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
                return create(nullptr, user_data, options, handler);
            });
    }
    const auto entry = reinterpret_cast<ClientEntryPoint>(reinterpret_cast<void*>(
        GetProcAddress(library, "CreateWebViewEnvironmentWithOptionsInternal")));
    if (!entry)
        return fail(std::string(missing_runtime_message) + " (" + utf16::to_utf8(runtime->library) +
                    " has no environment entry point)");
    return CreateEnvironment(
        [entry](PCWSTR user_data, ICoreWebView2EnvironmentOptions* options,
                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
            return entry(true, 0, user_data, options, handler);
        });
}

} // namespace oriel::webview2
