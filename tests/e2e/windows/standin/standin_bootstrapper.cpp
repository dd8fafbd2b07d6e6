// A stand-in for Microsoft's WebView2 bootstrapper, which the installer downloads and runs when
// the runtime is missing. It writes the command line it was given, as the system splits it, to
// the file named by PELMARIN_TEST_BOOTSTRAPPER_LOG, as one JSON object; then, as the real one
// does when it has installed the runtime for the whole machine, it records the runtime's
// version where Microsoft documents it. With PELMARIN_TEST_BOOTSTRAPPER_EXIT set, it fails
// with that exit code instead and installs nothing.
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <objbase.h>
// <objbase.h> brings the Windows types that <shellapi.h> needs.
#include <shellapi.h>
#include <string>
#include <windows.h>

namespace {

constexpr wchar_t runtime_client[] = L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\"
                                     L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t runtime_version[] = L"120.0.2210.91";

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

bool record_arguments(const char* path) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    nlohmann::json split = nlohmann::json::array();
    for (int i = 1; arguments && i < count; ++i)
        split.push_back(utf8(arguments[i]));
    LocalFree(arguments);
    const std::string text = nlohmann::json{{"arguments", split}}.dump() + "\n";
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

int main() {
    const char* log = std::getenv("PELMARIN_TEST_BOOTSTRAPPER_LOG");
    if (!log || !record_arguments(log))
        return 2;
    if (const char* code = std::getenv("PELMARIN_TEST_BOOTSTRAPPER_EXIT"))
        return std::atoi(code);
    const DWORD bytes = sizeof runtime_version;
    return RegSetKeyValueW(HKEY_LOCAL_MACHINE, runtime_client, L"pv", REG_SZ, runtime_version,
                           bytes) == ERROR_SUCCESS
               ? 0
               : 1;
}
