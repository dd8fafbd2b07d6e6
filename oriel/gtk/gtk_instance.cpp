#include "oriel/gtk/gtk_instance.h"

#include "oriel/core/website_data.h"
#include "oriel/gtk/glib_ptr.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace oriel::gtk {

struct SingleInstance::Application {
    GRef<GtkApplication> application;
};

namespace {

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
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(descriptor);
        if (code == EWOULDBLOCK)
            return fail("another instance is already running with the website data in " +
                        folder.string());
        return fail("cannot lock " + path.string() + ": " + std::strerror(code));
    }
    lock_ = descriptor;
    return {};
}

} // namespace oriel::gtk
