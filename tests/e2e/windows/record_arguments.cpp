// Started by the tests through the Windows shell: writes the command line it was given, as the
// system hands it over and as the system splits it, to the file named by
// PELMARIN_TEST_ARGUMENTS_LOG, as one JSON object.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <objbase.h>
// <objbase.h> brings the Windows types that <shellapi.h> needs.
#include <shellapi.h>
#include <string>
#include <windows.h>

namespace {

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

} // namespace

int main() {
    const wchar_t* command_line = GetCommandLineW();
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(command_line, &count);
    nlohmann::json split = nlohmann::json::array();
    for (int i = 1; arguments && i < count; ++i)
        split.push_back(utf8(arguments[i]));
    LocalFree(arguments);
    const std::string text = nlohmann::json{{"arguments", split}}.dump() + "\n";
    const char* path = std::getenv("PELMARIN_TEST_ARGUMENTS_LOG");
    if (!path)
        return 2;
    // Written under another name first, so that a reader never sees half of it.
    const std::string partial = std::string(path) + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file)
        return 1;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return MoveFileExW(std::wstring(partial.begin(), partial.end()).c_str(),
                       std::wstring(path, path + std::strlen(path)).c_str(),
                       MOVEFILE_REPLACE_EXISTING)
               ? 0
               : 1;
}
