#include "oriel/gtk/gtk_backend.h"

namespace oriel {
std::unique_ptr<Backend> make_default_backend() {
    return std::make_unique<gtk::GtkBackend>();
}
} // namespace oriel
