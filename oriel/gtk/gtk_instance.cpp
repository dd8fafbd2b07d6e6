#include "oriel/gtk/gtk_instance.h"

#include "oriel/core/website_data.h"
#include "oriel/gtk/glib_ptr.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace oriel::gtk {

struct SingleInstance::Application {
    GRef<GtkApplication> application;
};

namespace {

// What the lock file says while its holder is on its way out.
constexpr std::string_view leaving_mark = "leaving\n";

bool holder_is_leaving(int descriptor) {
    char text[16] = {};
    const ssize_t read = ::pread(descriptor, text, sizeof text, 0);
    return read >= 0 && std::string_view(text, static_cast<std::size_t>(read)) == leaving_mark;
}

// A second start asks the first to activate: its windows come to the front, the way the
// desktop brings an application forward.
void present_windows(GApplication*, gpointer) {
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        if (gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL &&
            gtk_widget_get_visible(GTK_WIDGET(window)))
            gtk_window_present(window);
    }
    g_list_free(windows);
}

} // namespace

SingleInstance::~SingleInstance() {
    if (lock_ >= 0)
        ::close(lock_);
}

Expected<std::unique_ptr<SingleInstance>> SingleInstance::claim(std::string_view identifier) {
    std::unique_ptr<SingleInstance> instance(new SingleInstance);
    const std::string id(identifier);
    if (!g_application_id_is_valid(id.c_str()))
        return fail("the identifier `" + id + "` cannot name the application on the session bus");
    instance->application_ = std::make_unique<Application>();
    instance->application_->application =
        GRef<GtkApplication>::adopt(gtk_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    GApplication* application = G_APPLICATION(instance->application_->application.get());
    g_signal_connect(application, "activate", G_CALLBACK(present_windows), nullptr);

    GError* raw_error = nullptr;
    // Without a session bus GLib registers the application as a local one, which succeeds.
    if (!g_application_register(application, nullptr, &raw_error)) {
        GErrorPtr error(raw_error);
        return fail(std::string("cannot register the application on the session bus: ") +
                    (error ? error->message : "unknown error"));
    }
    if (g_application_get_is_remote(application)) {
        g_application_activate(application);
        // The request has to reach the first instance before this process ends.
        if (GDBusConnection* bus = g_application_get_dbus_connection(application))
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        instance->role_ = InstanceRole::forwarded;
        return instance;
    }
    // GLib's shared connection would end the process if the bus went away; the instance
    // should outlive a session bus that is restarted.
    if (GDBusConnection* bus = g_application_get_dbus_connection(application))
        g_dbus_connection_set_exit_on_close(bus, FALSE);
    return instance;
}

Expected<void> SingleInstance::lock_data_folder(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / std::string(instance_lock_name);
    // Not inherited by the engine's processes, so that the lock ends with this process even
    // if one of them lingers.
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return fail("cannot open " + path.string() + ": " + std::strerror(errno));
    const auto give_up = std::chrono::steady_clock::now() + instance_leaving_wait;
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        if (code == EWOULDBLOCK && holder_is_leaving(descriptor) &&
            std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        ::close(descriptor);
        if (code == EWOULDBLOCK)
            return fail("another instance is already running with the website data in " +
                        folder.string());
        return fail("cannot lock " + path.string() + ": " + std::strerror(code));
    }
    // A mark left by a holder that ended on its way out says nothing of this one.
    if (::ftruncate(descriptor, 0) != 0) {
        const int code = errno;
        ::close(descriptor);
        return fail("cannot write " + path.string() + ": " + std::strerror(code));
    }
    lock_ = descriptor;
    return {};
}

void SingleInstance::step_aside() {
    if (std::exchange(stepped_aside_, true))
        return;
    // Marked before the name goes, so that a start that finds the name free finds the mark.
    // Without it that start fails at once, as it would beside a running instance.
    if (lock_ >= 0 && ::pwrite(lock_, leaving_mark.data(), leaving_mark.size(), 0) !=
                          static_cast<ssize_t>(leaving_mark.size()))
        return;
    GApplication* application = G_APPLICATION(application_->application.get());
    GDBusConnection* bus = g_application_get_dbus_connection(application);
    if (!bus)
        return;
    g_dbus_connection_call(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", g_application_get_application_id(application)), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

} // namespace oriel::gtk
