#include "oriel/win32/webview2/runtime_lookup.h"

namespace oriel::webview2 {

namespace {

constexpr std::u16string_view client_guid = u"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr std::u16string_view runtime_folder = u"\\Microsoft\\EdgeWebView\\Application";

std::u16string joined(std::u16string_view folder, std::u16string_view name) {
    std::u16string path(folder);
    while (!path.empty() && (path.back() == u'\\' || path.back() == u'/'))
        path.pop_back();
    path += u'\\';
    path += name;
    return path;
}

// A version as the updater writes it: dotted numbers. "0.0.0.0", an empty value and anything
// that could step out of the install folder mean no runtime.
bool is_installed_version(std::u16string_view version) {
    if (version.empty() || version == u"0.0.0.0")
        return false;
    for (char16_t c : version)
        if (!(c == u'.' || (c >= u'0' && c <= u'9')))
            return false;
    return version.front() != u'.' && version.find(u"..") == std::u16string_view::npos;
}

} // namespace

std::vector<ClientKey> evergreen_client_keys(std::u16string_view program_files_x86,
                                             std::u16string_view local_app_data) {
    const std::u16string machine =
        std::u16string(program_files_x86) + std::u16string(runtime_folder);
    const std::u16string user = std::u16string(local_app_data) + std::u16string(runtime_folder);
    const std::u16string clients =
        u"Microsoft\\EdgeUpdate\\Clients\\" + std::u16string(client_guid);
    return {
        {RegistryRoot::local_machine, u"SOFTWARE\\WOW6432Node\\" + clients, machine},
        {RegistryRoot::local_machine, u"SOFTWARE\\" + clients, machine},
        {RegistryRoot::current_user, u"Software\\" + clients, user},
    };
}

std::optional<RuntimeLocation> find_runtime(std::u16string_view program_folder,
                                            const std::vector<ClientKey>& keys,
                                            const ReadRegistryValue& read_value,
                                            const FileExists& file_exists) {
    if (!program_folder.empty()) {
        std::u16string loader = joined(program_folder, loader_library_name);
        if (file_exists(loader))
            return RuntimeLocation{RuntimeLocation::Kind::loader, std::move(loader)};
    }
    for (const ClientKey& key : keys) {
        const std::optional<std::u16string> version = read_value(key, u"pv");
        if (!version || !is_installed_version(*version))
            continue;
        std::optional<std::u16string> location = read_value(key, u"location");
        if (!location || location->empty())
            location = key.default_location;
        std::u16string library = joined(joined(joined(*location, *version), u"EBWebView\\x64"),
                                        u"EmbeddedBrowserWebView.dll");
        if (file_exists(library))
            return RuntimeLocation{RuntimeLocation::Kind::client, std::move(library)};
    }
    return std::nullopt;
}

} // namespace oriel::webview2
