#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oriel {

// Where the engine keeps what web pages store: cookies, local storage, IndexedDB, service
// workers and HSTS under `data`; the HTTP cache and cache storage under `cache`. Both are
// named by the application's identifier, so that renaming, copying or wrapping the program
// never starts it on empty storage.
struct WebsiteDataFolders {
    std::filesystem::path data;
    std::filesystem::path cache;
};

// The folders for `identifier` under the user's data and cache folders (on Linux the XDG
// ones; on Windows both under the user's local application data).
WebsiteDataFolders website_data_folders(std::string_view identifier,
                                        const std::filesystem::path& user_data,
                                        const std::filesystem::path& user_cache);

// The cookie store, a SQLite file in the data folder.
inline constexpr std::string_view cookie_file_name = "cookies.sqlite";

// The file in the data folder that one running instance holds locked.
inline constexpr std::string_view instance_lock_name = "instance.lock";

// How long a new start waits for an instance that is on its way out to end: longer than a
// window takes to leave, at the latest.
inline constexpr std::chrono::seconds instance_leaving_wait{10};

// Whether `name` is one the engine gives to what it keeps in a website data or cache folder.
bool is_engine_entry(std::string_view name);

// A folder that an earlier version of the program kept website data in: the engine's default,
// named after the program's file name.
struct LegacyFolder {
    std::string name;
    // Absent when there is no directory of that name.
    std::optional<std::vector<std::string>> entries;
};

enum class Migration {
    // Nothing to do.
    keep,
    // Move the legacy folder, whole, to where the data lives now.
    move,
};

// Whether a legacy folder is moved to the folder named by `identifier`. It is moved once:
// only when the new folder does not exist yet. It is moved only when everything in it is the
// engine's, so that a program that happens to share the file name (or a wrapper called, say,
// "gimp") never has its own data carried off.
Migration plan_migration(const LegacyFolder& legacy, std::string_view identifier,
                         bool current_exists);

} // namespace oriel
