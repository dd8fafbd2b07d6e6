#include "oriel/core/paths.h"

#include <cstdlib>
#include <glib.h>
#include <memory>

namespace oriel {
namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// A folder of the platform, canonical where it exists (it may not have been made yet).
std::optional<std::string> canonical_folder(const char* path) {
    if (!path || !*path)
        return std::nullopt;
    std::unique_ptr<char, FreeDeleter> resolved(realpath(path, nullptr));
    return resolved ? std::string(resolved.get()) : std::string(path);
}

std::optional<std::string> special_folder(GUserDirectory directory) {
    return canonical_folder(g_get_user_special_dir(directory));
}

PlatformFolders user_folders() {
    PlatformFolders folders;
    folders.home = canonical_folder(g_get_home_dir());
    folders.temp = canonical_folder(g_get_tmp_dir());
    folders.data = canonical_folder(g_get_user_data_dir());
    folders.local_data = folders.data;
    folders.config = canonical_folder(g_get_user_config_dir());
    folders.cache = canonical_folder(g_get_user_cache_dir());
    folders.desktop = special_folder(G_USER_DIRECTORY_DESKTOP);
    folders.documents = special_folder(G_USER_DIRECTORY_DOCUMENTS);
    folders.downloads = special_folder(G_USER_DIRECTORY_DOWNLOAD);
    folders.pictures = special_folder(G_USER_DIRECTORY_PICTURES);
    folders.music = special_folder(G_USER_DIRECTORY_MUSIC);
    folders.videos = special_folder(G_USER_DIRECTORY_VIDEOS);
    folders.public_share = special_folder(G_USER_DIRECTORY_PUBLIC_SHARE);
    folders.templates = special_folder(G_USER_DIRECTORY_TEMPLATES);
    return folders;
}

std::string working_directory() {
    std::unique_ptr<char, decltype(&g_free)> directory(g_get_current_dir(), &g_free);
    return directory ? std::string(directory.get()) : std::string("/");
}

} // namespace

SystemPaths platform_system_paths() {
    return {PathStyle::posix, &user_folders, &working_directory};
}

} // namespace oriel
