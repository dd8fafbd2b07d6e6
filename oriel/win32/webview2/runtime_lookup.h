#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where the web engine's runtime is, decided from what the caller reads of the system (files
// and registry values), so that the decision is tested without Windows.
namespace oriel::webview2 {

enum class RegistryRoot { local_machine, current_user };

// One registry key of the installed runtime's updater: its client key holds the installed
// version as the value "pv" and the install folder as "location".
struct ClientKey {
    RegistryRoot root;
    std::u16string path;
    // The folder the runtime installs to at this scope when the key names none.
    std::u16string default_location;
};

// The runtime's client keys, in the order they are tried: per machine (the 32-bit registry
// view of a 64-bit system, where its updater writes, then the native one), then per user.
std::vector<ClientKey> evergreen_client_keys(std::u16string_view program_files_x86,
                                             std::u16string_view local_app_data);

struct RuntimeLocation {
    enum class Kind {
        // The loader library beside the program, with its documented environment function.
        loader,
        // The installed runtime's own library, reached through its client entry point.
        client,
    };
    Kind kind;
    std::u16string library;
    bool operator==(const RuntimeLocation&) const = default;
};

using ReadRegistryValue =
    std::function<std::optional<std::u16string>(const ClientKey&, std::u16string_view name)>;
using FileExists = std::function<bool(const std::u16string& path)>;

// The loader beside the program when it is there, otherwise the first installed runtime of
// the client keys whose library exists; nothing when neither is found.
std::optional<RuntimeLocation> find_runtime(std::u16string_view program_folder,
                                            const std::vector<ClientKey>& keys,
                                            const ReadRegistryValue& read_value,
                                            const FileExists& file_exists);

inline constexpr std::u16string_view loader_library_name = u"WebView2Loader.dll";

} // namespace oriel::webview2
