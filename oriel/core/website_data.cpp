#include "oriel/core/website_data.h"

#include <array>

namespace oriel {
namespace {

// What the engine makes in the folders that it is given: local storage, IndexedDB and the
// origin storage of service workers and the file system, media keys, HSTS, resource load
// statistics, the HTTP cache, cache storage and the cookie store that the shell adds.
constexpr std::array<std::string_view, 16> engine_entries = {
    "localstorage",      "databases",           "storage",      "mediakeys",
    "serviceworkers",    "hsts-storage.sqlite", "itp",          "resourceloadstatistics",
    "deviceidhashsalts", "WebKitCache",         "CacheStorage", "applications",
    "indexeddb",         "cookies.sqlite",      "webaudio",     "JavaScriptCoreBytecodeCache",
};

// SQLite keeps a journal, a write-ahead log and its shared memory beside a database.
constexpr std::array<std::string_view, 3> database_companions = {"-journal", "-wal", "-shm"};

} // namespace

WebsiteDataFolders website_data_folders(std::string_view identifier,
                                        const std::filesystem::path& user_data,
                                        const std::filesystem::path& user_cache) {
    return {user_data / std::string(identifier), user_cache / std::string(identifier)};
}

bool is_engine_entry(std::string_view name) {
    for (std::string_view companion : database_companions) {
        std::string_view database = name;
        if (database.ends_with(companion)) {
            database.remove_suffix(companion.size());
            if (database.ends_with(".sqlite")) {
                name = database;
                break;
            }
        }
    }
    for (std::string_view entry : engine_entries) {
        if (name == entry)
            return true;
    }
    return false;
}

Migration plan_migration(const LegacyFolder& legacy, std::string_view identifier,
                         bool current_exists) {
    if (current_exists || !legacy.entries || legacy.name.empty() || legacy.name == identifier ||
        legacy.name == "." || legacy.name == ".." ||
        legacy.name.find_first_of("/\\") != std::string::npos)
        return Migration::keep;
    if (legacy.entries->empty())
        return Migration::keep;
    for (const std::string& entry : *legacy.entries) {
        if (!is_engine_entry(entry))
            return Migration::keep;
    }
    return Migration::move;
}

} // namespace oriel
