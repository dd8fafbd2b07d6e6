#include "oriel/gtk/gdk_pixbuf_codec.h"
#include "oriel/gtk/gtk_backend.h"
#include "oriel/gtk/sni_tray.h"

namespace oriel {
std::unique_ptr<Backend> make_default_backend() {
    return std::make_unique<gtk::GtkBackend>();
}

std::shared_ptr<ImageCodec> make_default_image_codec() {
    return gtk::make_gdk_pixbuf_codec();
}
std::shared_ptr<TrayPlatform> make_default_tray_platform() {
    return gtk::make_status_notifier_tray();
}
} // namespace oriel
