#include "oriel/gtk/gtk_navigation_policy.h"

#include "oriel/gtk/glib_ptr.h"
#include "oriel/gtk/gtk_backend.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace oriel::gtk {

GtkNavigationPolicy::GtkNavigationPolicy(GtkBackend& backend, WebKitWebView* view,
                                         bool handles_drops, std::function<void(Drop)> on_drop)
    : backend_(backend), view_(view), on_drop_(std::move(on_drop)) {
    if (!handles_drops)
        return;
    // The engine reads what is dragged while it moves over the page and drops what it read;
    // only when it had nothing yet does the data come after the drop. Either way the drop is
    // known before the engine acts on it, since these handlers run before the engine's own.
    g_signal_connect(
        view_, "drag-data-received",
        G_CALLBACK(+[](GtkWidget*, GdkDragContext*, int, int, GtkSelectionData* data, guint, guint,
                       GtkNavigationPolicy* self) {
            Drop drop;
            if (char** uris = gtk_selection_data_get_uris(data)) {
                for (char** uri = uris; *uri; ++uri) {
                    drop.addresses.emplace_back(*uri);
                    if (GUniquePtr<char> path{g_filename_from_uri(*uri, nullptr, nullptr)})
                        drop.paths.emplace_back(path.get());
                }
                g_strfreev(uris);
            }
            self->dragged_ = std::move(drop);
            if (std::exchange(self->dropping_, false))
                self->record_drop();
        }),
        this);
    g_signal_connect(view_, "drag-drop",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext*, int x, int y, guint,
                                    GtkNavigationPolicy* self) -> gboolean {
                         self->drop_x_ = x;
                         self->drop_y_ = y;
                         if (self->dragged_)
                             self->record_drop();
                         else
                             self->dropping_ = true;
                         return FALSE;
                     }),
                     this);
}

void GtkNavigationPolicy::record_drop() {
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
