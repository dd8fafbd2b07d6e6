#include "commands/opener/linux/gio_desktop.h"

#include "commands/opener/errors.h"
#include "oriel/gtk/glib_ptr.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmarin::opener {
namespace {

using oriel::gtk::GErrorPtr;
using oriel::gtk::GRef;
using oriel::gtk::GUniquePtr;
using oriel::gtk::GVariantPtr;

struct FreeDeleter {
    void operator()(char* p) const noexcept { std::free(p); }
};

std::string errno_error(int code) {
    char buffer[256];
    // The GNU strerror_r, which is safe on worker threads, unlike strerror.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    return os_error(message, code);
}

// g_spawn reports the errno of a failed exec as its own code; the text is built from the
// errno so that it reads like every other system error.
std::optional<int> errno_of_spawn_error(const GError& error) {
    if (error.domain != G_SPAWN_ERROR)
        return std::nullopt;
    switch (error.code) {
    case G_SPAWN_ERROR_ACCES:
        return EACCES;
    case G_SPAWN_ERROR_PERM:
        return EPERM;
    case G_SPAWN_ERROR_TOO_BIG:
        return E2BIG;
    case G_SPAWN_ERROR_NOEXEC:
        return ENOEXEC;
    case G_SPAWN_ERROR_NAMETOOLONG:
        return ENAMETOOLONG;
    case G_SPAWN_ERROR_NOENT:
        return ENOENT;
    case G_SPAWN_ERROR_NOMEM:
        return ENOMEM;
    case G_SPAWN_ERROR_NOTDIR:
        return ENOTDIR;
    case G_SPAWN_ERROR_LOOP:
        return ELOOP;
    case G_SPAWN_ERROR_TXTBUSY:
        return ETXTBSY;
    case G_SPAWN_ERROR_IO:
        return EIO;
    case G_SPAWN_ERROR_NFILE:
        return ENFILE;
    case G_SPAWN_ERROR_MFILE:
        return EMFILE;
    case G_SPAWN_ERROR_INVAL:
        return EINVAL;
    case G_SPAWN_ERROR_ISDIR:
        return EISDIR;
    case G_SPAWN_ERROR_LIBBAD:
        return ELIBBAD;
    default:
        return std::nullopt;
    }
}

std::string file_uri(const std::string& path) {
    GRef<GFile> file = GRef<GFile>::adopt(g_file_new_for_path(path.c_str()));
    GUniquePtr<char> uri(g_file_get_uri(file.get()));
    return uri.get();
}

// The URI is handed to the handler as one argument; GIO never builds a command line from it.
oriel::Expected<void> launch_default(const std::string& uri) {
    GError* raw_error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw_error)) {
        GErrorPtr error(raw_error);
        return oriel::fail(error ? error->message : "The default handler could not be started");
    }
    return {};
}

class GioDesktop final : public Desktop {
  public:
    oriel::Expected<void> open_address(const std::string& address) override {
        return launch_default(address);
    }

    oriel::Expected<void> open_default(const std::string& target) override {
        struct stat status {};
        if (stat(target.c_str(), &status) != 0)
            return oriel::fail(errno_error(errno));
        return launch_default(file_uri(target));
    }

    oriel::Expected<void> open_with(const std::string& program,
                                    const std::string& target) override {
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(target.c_str()),
                        nullptr};
        GError* raw_error = nullptr;
        // Without G_SPAWN_DO_NOT_REAP_CHILD, GLib leaves no zombie behind.
        if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                           &raw_error)) {
            GErrorPtr error(raw_error);
            if (!error)
                return oriel::fail("The program could not be started");
            if (const auto code = errno_of_spawn_error(*error))
                return oriel::fail(errno_error(*code));
            return oriel::fail(error->message);
        }
        return {};
    }

    oriel::Expected<std::string> canonicalize(const std::string& path) override {
        std::unique_ptr<char, FreeDeleter> resolved(realpath(path.c_str(), nullptr));
        if (!resolved)
            return oriel::fail(errno_error(errno));
        return std::string(resolved.get());
    }

    oriel::Expected<void> reveal(const std::vector<RevealGroup>& groups) override {
        GRef<GDBusConnection> bus = connect_session_bus();
        for (const RevealGroup& group : groups) {
            if (!bus || !show_items(bus.get(), group)) {
                // No file manager answers: the folder itself is the next best thing. That it
                // opens is not checked, as a file manager's failure is not reported either.
                (void)launch_default(file_uri(group.parent));
            }
        }
        if (bus)
            g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
        return {};
    }

    PathStyle path_style() const override { return PathStyle::posix; }

    PlatformFolders folders() override { return paths_.folders(); }

    std::string current_directory() override { return paths_.current_directory(); }

  private:
    // A connection of our own rather than GIO's shared one: that one ends the process when
    // the bus goes away, and its address is fixed at first use.
    static GRef<GDBusConnection> connect_session_bus() {
        GUniquePtr<char> address(
            g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        if (!address)
            return {};
        const auto flags =
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        return GRef<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
            address.get(), flags, nullptr, nullptr, nullptr));
    }

    static bool show_items(GDBusConnection* bus, const RevealGroup& group) {
        GVariantBuilder uris;
        g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
        for (const std::string& item : group.items)
            g_variant_builder_add(&uris, "s", file_uri(item).c_str());
        GError* raw_error = nullptr;
        GVariantPtr reply(g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw_error));
        GErrorPtr error(raw_error);
        return reply != nullptr;
    }

    oriel::SystemPaths paths_ = oriel::platform_system_paths();
};

} // namespace

std::shared_ptr<Desktop> make_gio_desktop() {
    return std::make_shared<GioDesktop>();
}

std::shared_ptr<Desktop> make_platform_desktop() {
    return make_gio_desktop();
}

} // namespace pelmarin::opener
