#include "oriel/gtk/gtk_website_data.h"

#include "oriel/gtk/glib_ptr.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

namespace oriel::gtk {
namespace {

std::optional<std::vector<std::string>> directory_entries(const std::filesystem::path& folder) {
    GError* raw_error = nullptr;
    GDir* directory = g_dir_open(folder.c_str(), 0, &raw_error);
    if (!directory) {
        GErrorPtr error(raw_error);
        return std::nullopt;
    }
    std::vector<std::string> entries;
    while (const char* name = g_dir_read_name(directory))
        entries.emplace_back(name);
    g_dir_close(directory);
    return entries;
}

// The folder the engine chose by itself before the data had a name of its own: the one named
// after the program, as GLib knows it.
void move_legacy_folder(const std::filesystem::path& base, const std::filesystem::path& current,
                        std::string_view identifier) {
    const char* program = g_get_prgname();
    if (!program)
        return;
    LegacyFolder legacy{program, directory_entries(base / program)};
    const bool current_exists = g_file_test(current.c_str(), G_FILE_TEST_EXISTS);
    if (plan_migration(legacy, identifier, current_exists) != Migration::move)
        return;
    // Both sit in one folder, so this is a rename on one file system: all or nothing. Should
    // it fail, the old folder stays where it is, untouched.
    (void)g_rename((base / program).c_str(), current.c_str());
}

// The folder holds cookies and everything else pages keep, so it is the user's and nobody
// else may look in, whatever it was: made by an earlier version (whose engine made it 0755),
// moved here from the old place, or changed by hand. The mode is set on the folder that was
// opened, so that a name changed in between changes nothing else.
Expected<void> make_private_folder(const std::filesystem::path& folder) {
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
        return fail("cannot make the website data folder " + folder.string() + ": " +
                    std::strerror(errno));
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return fail("cannot open the website data folder " + folder.string() + ": " +
                    std::strerror(errno));
    struct stat status {};
    std::string problem;
    if (::fstat(descriptor, &status) != 0)
        problem = std::strerror(errno);
    else if (status.st_uid != ::geteuid())
        problem = "it belongs to another user";
    else if ((status.st_mode & 07777) != 0700 && ::fchmod(descriptor, 0700) != 0)
        problem = std::strerror(errno);
    ::close(descriptor);
    if (!problem.empty())
        return fail("cannot keep the website data folder " + folder.string() +
                    " private: " + problem);
    return {};
}

} // namespace

Expected<WebsiteDataFolders> prepare_website_data(std::string_view identifier) {
    const std::filesystem::path user_data = g_get_user_data_dir();
    const std::filesystem::path user_cache = g_get_user_cache_dir();
    WebsiteDataFolders folders = website_data_folders(identifier, user_data, user_cache);
    move_legacy_folder(user_data, folders.data, identifier);
    move_legacy_folder(user_cache, folders.cache, identifier);
    if (auto made = make_private_folder(folders.data); !made)
        return fail(made.error().message);
    if (auto made = make_private_folder(folders.cache); !made)
        return fail(made.error().message);
    return folders;
}

WebKitWebContext* new_persistent_web_context(const WebsiteDataFolders& folders) {
    GRef<WebKitWebsiteDataManager> manager = GRef<WebKitWebsiteDataManager>::adopt(
        webkit_website_data_manager_new("base-data-directory", folders.data.c_str(),
                                        "base-cache-directory", folders.cache.c_str(), nullptr));
    // The engine keeps cookies in memory only unless it is given a store.
    const std::filesystem::path cookies = folders.data / std::string(cookie_file_name);
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return webkit_web_context_new_with_website_data_manager(manager.get());
}

} // namespace oriel::gtk
