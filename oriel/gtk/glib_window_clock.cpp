#include "oriel/gtk/glib_window_clock.h"

#include "oriel/gtk/gtk_backend.h"

#include <algorithm>
#include <glib.h>
#include <utility>

namespace oriel::gtk {

namespace {

struct Call {
    std::set<WindowClock::Timer>* pending;
    GtkBackend* backend;
    WindowClock::Timer timer = 0;
    std::function<void()> fire;
};

} // namespace

GlibWindowClock::~GlibWindowClock() {
    for (const Timer timer : std::exchange(pending_, {}))
        g_source_remove(static_cast<guint>(timer));
}

std::chrono::milliseconds GlibWindowClock::now() const {
    return std::chrono::milliseconds(g_get_monotonic_time() / 1000);
}

WindowClock::Timer GlibWindowClock::start(std::chrono::milliseconds delay,
                                          std::function<void()> fire) {
    auto* call = new Call{&pending_, &backend_, 0, std::move(fire)};
    const guint source = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::max<long long>(0, delay.count())),
        [](gpointer data) -> gboolean {
            auto* call = static_cast<Call*>(data);
            // Forgotten before the call, which may take the clock with its window.
            call->pending->erase(call->timer);
            call->backend->guarded([&] { call->fire(); });
            return G_SOURCE_REMOVE;
        },
        call, [](gpointer data) { delete static_cast<Call*>(data); });
    call->timer = source;
    pending_.insert(source);
    return source;
}

void GlibWindowClock::cancel(Timer timer) {
    if (pending_.erase(timer))
        g_source_remove(static_cast<guint>(timer));
}

} // namespace oriel::gtk
