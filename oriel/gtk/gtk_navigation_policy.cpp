#include "oriel/gtk/gtk_navigation_policy.h"

#include "oriel/gtk/glib_ptr.h"
#include "oriel/gtk/gtk_backend.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace oriel::gtk {

namespace {

// Every address that the dragged data names, in whichever of its forms the engine asked for:
// a list of addresses, an address with its title, or plain text that is one address alone
// (which the engine may take for a link, too).
std::vector<std::string> addresses_in(GtkSelectionData* data) {
    std::vector<std::string> addresses;
    if (char** uris = gtk_selection_data_get_uris(data)) {
        for (char** uri = uris; *uri; ++uri)
            addresses.emplace_back(*uri);
        g_strfreev(uris);
        return addresses;
    }
    GUniquePtr<char> name{gdk_atom_name(gtk_selection_data_get_target(data))};
    const bool names_a_link = name && (g_strcmp0(name.get(), "_NETSCAPE_URL") == 0 ||
                                       g_strcmp0(name.get(), "text/x-moz-url") == 0);
    GUniquePtr<char> text{reinterpret_cast<char*>(gtk_selection_data_get_text(data))};
    if (!text)
        return addresses;
    std::string first_line{text.get()};
    first_line = first_line.substr(0, first_line.find_first_of("\r\n"));
    if (names_a_link) {
        addresses.push_back(std::move(first_line));
        return addresses;
    }
    // Plain text: only a single word that starts with a scheme.
    if (first_line.empty() || first_line.find_first_of(" \t") != std::string::npos ||
        !g_ascii_isalpha(first_line.front()))
        return addresses;
    const std::size_t colon = first_line.find(':');
    if (colon == std::string::npos)
        return addresses;
    for (std::size_t i = 0; i < colon; ++i)
        if (!g_ascii_isalnum(first_line[i]) && first_line[i] != '+' && first_line[i] != '-' &&
            first_line[i] != '.')
            return addresses;
    addresses.push_back(std::move(first_line));
    return addresses;
}

} // namespace

GtkNavigationPolicy::GtkNavigationPolicy(GtkBackend& backend, WebKitWebView* view,
                                         bool handles_drops, Accepts accepts,
                                         std::function<void(Drop)> on_drop)
    : backend_(backend), view_(view), handles_drops_(handles_drops), accepts_(std::move(accepts)),
      on_drop_(std::move(on_drop)) {
    // The engine reads what is dragged while it moves over the page and drops what it read;
    // only when it had nothing yet does the data come after the drop. Either way the drop is
    // known before the engine acts on it, since these handlers run before the engine's own.
    g_signal_connect(
        view_, "drag-data-received",
        G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* context, int, int, GtkSelectionData* data,
                       guint, guint time, GtkNavigationPolicy* self) {
            const std::vector<std::string> addresses = addresses_in(data);
            if (self->accepts_ && !self->accepts_(addresses))
                self->refused_ = true;
            if (self->refused_) {
                // The engine may still ask the page whether it would take the drop; it never
                // gets anything to drop.
                if (std::exchange(self->dropping_, false)) {
                    g_signal_stop_emission_by_name(widget, "drag-data-received");
                    gtk_drag_finish(context, FALSE, FALSE, time);
                    self->dragged_.reset();
                    self->refused_ = false;
                }
                return;
            }
            if (!self->handles_drops_)
                return;
            Drop drop;
            for (const std::string& uri : addresses) {
                drop.addresses.push_back(uri);
                if (GUniquePtr<char> path{g_filename_from_uri(uri.c_str(), nullptr, nullptr)})
                    drop.paths.emplace_back(path.get());
            }
            self->dragged_ = std::move(drop);
            if (std::exchange(self->dropping_, false))
                self->record_drop();
        }),
        this);
    g_signal_connect(view_, "drag-drop",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, int x, int y, guint time,
                                    GtkNavigationPolicy* self) -> gboolean {
                         if (std::exchange(self->refused_, false)) {
                             self->dragged_.reset();
                             gtk_drag_finish(context, FALSE, FALSE, time);
                             return TRUE;
                         }
                         self->drop_x_ = x;
                         self->drop_y_ = y;
                         if (self->dragged_)
                             self->record_drop();
                         else
                             self->dropping_ = true;
                         return FALSE;
                     }),
                     this);
    // A drag that left the page without a drop starts the next one afresh.
    g_signal_connect(view_, "drag-motion",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, int, int, guint,
                                    GtkNavigationPolicy* self) -> gboolean {
                         if (context != self->drag_) {
                             self->drag_ = context;
                             self->refused_ = false;
                             self->dragged_.reset();
                             self->dropping_ = false;
                         }
                         return FALSE;
                     }),
                     this);
}

void GtkNavigationPolicy::record_drop() {
    if (!handles_drops_) {
        dragged_.reset();
        return;
    }
    Drop drop = std::move(*dragged_);
    dragged_.reset();
    drop.x = drop_x_;
    drop.y = drop_y_;
    if (on_drop_)
        on_drop_(std::move(drop));
}

GtkNavigationPolicy::~GtkNavigationPolicy() {
    g_signal_handlers_disconnect_by_data(view_, this);
}

} // namespace oriel::gtk
