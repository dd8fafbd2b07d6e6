#include "oriel/core/install_layout.h"
#include "oriel/core/utf16.h"

#include <filesystem>
#include <fstream>
#include <windows.h>

// A Windows program is installed with its private files in its own folder.
namespace oriel::platform {

std::string program_directory() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos)
        return {};
    return utf16::to_utf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(path.data()), separator));
}

std::string private_directory(std::string_view program_directory) {
    return std::string(program_directory);
}

std::optional<std::string> bundle_type() {
    const std::string folder = private_directory(program_directory());
    if (folder.empty())
        return std::nullopt;
    const std::u16string marker = utf16::from_utf8(folder + "\\" + std::string(bundle_marker_name));
    std::ifstream file(std::filesystem::path(std::wstring(marker.begin(), marker.end())),
                       std::ios::binary);
    char buffer[64] = {};
    file.read(buffer, sizeof buffer);
    if (file.gcount() <= 0)
        return std::nullopt;
    return parse_bundle_marker(std::string_view(buffer, static_cast<std::size_t>(file.gcount())));
}

} // namespace oriel::platform
