#include "oriel/gtk/first_frame.h"

#include "oriel/gtk/callback_guard.h"
#include "oriel/gtk/glib_ptr.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace oriel::gtk {

namespace {

// Settles at the page's second rendering update. The engine runs the next one only once the
// compositor has produced the frame of the one before, so by then the first frame of the page
// has reached this process: it is drawn at the next tick of the frame clock, or has been.
constexpr const char* first_frame_composited =
    "return new Promise(done => requestAnimationFrame(() => requestAnimationFrame(() => "
    "setTimeout(done, 0))));";

// After the page's answer, how long to wait for the view to be drawn once more when it has
// been drawn already and the page shows nothing that moves.
constexpr guint quiet_page_wait_ms = 50;

} // namespace

struct FirstFrameWatch::State {
    // Held so that the watch never reaches a freed view, whichever of the two goes first.
    GRef<WebKitWebView> view;
    GRef<GdkFrameClock> clock;
    std::function<void()> shown;
    GRef<GCancellable> cancellable = GRef<GCancellable>::adopt(g_cancellable_new());
    gulong draw_handler = 0;
    gulong paint_handler = 0;
    guint timeout = 0;
    guint quiet_timeout = 0;
    bool page_painted = false;
    bool drawn_since = false;

    void stop() {
        g_cancellable_cancel(cancellable.get());
        // A view that has been destroyed has already dropped its handlers.
        if (const gulong id = std::exchange(draw_handler, 0);
            id && g_signal_handler_is_connected(view.get(), id))
            g_signal_handler_disconnect(view.get(), id);
        if (const gulong id = std::exchange(paint_handler, 0);
            id && g_signal_handler_is_connected(clock.get(), id))
            g_signal_handler_disconnect(clock.get(), id);
        if (timeout)
            g_source_remove(std::exchange(timeout, 0));
        if (quiet_timeout)
            g_source_remove(std::exchange(quiet_timeout, 0));
        clock = {};
    }

    // Each timeout forgets only its own source, so that finishing removes the other one: a
    // source left behind would fire on a watch that may be gone by then.
    static gboolean on_bound(gpointer data) {
        auto* self = static_cast<State*>(data);
        self->timeout = 0;
        guard_callback([&] { self->finish(); });
        return G_SOURCE_REMOVE;
    }

    static gboolean on_quiet(gpointer data) {
        auto* self = static_cast<State*>(data);
        self->quiet_timeout = 0;
        guard_callback([&] { self->finish(); });
        return G_SOURCE_REMOVE;
    }

    void page_answered() {
        page_painted = true;
        if (!quiet_timeout)
            quiet_timeout = g_timeout_add(quiet_page_wait_ms, on_quiet, this);
    }

    void finish() {
        stop();
        if (auto call = std::exchange(shown, nullptr))
            call();
    }
};

namespace {

// The page's answer may come after the watch has gone, so the callback holds the cancellable
// and looks at the state only while it has not been cancelled.
struct PendingAnswer {
    GRef<GCancellable> cancellable;
    void* state;
};

} // namespace

FirstFrameWatch::FirstFrameWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}

FirstFrameWatch::~FirstFrameWatch() {
    state_->stop();
}

std::unique_ptr<FirstFrameWatch> FirstFrameWatch::start(WebKitWebView* view,
                                                        std::chrono::milliseconds bound,
                                                        std::function<void()> shown) {
    auto state = std::make_unique<State>();
    state->view = GRef<WebKitWebView>::retain(view);
    state->shown = std::move(shown);
    GtkWidget* widget = GTK_WIDGET(view);
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    if (!clock || !gtk_widget_get_visible(toplevel) || !gtk_widget_get_mapped(widget)) {
        state->finish();
        return std::unique_ptr<FirstFrameWatch>(new FirstFrameWatch(std::move(state)));
    }
    State* raw = state.get();
    raw->clock = GRef<GdkFrameClock>::retain(clock);

    raw->draw_handler = g_signal_connect_data(
        view, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, State* self) -> gboolean {
            if (self->page_painted)
                self->drawn_since = true;
            return FALSE;
        }),
        raw, nullptr, G_CONNECT_AFTER);
    raw->paint_handler =
        g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, State* self) {
                             if (self->drawn_since)
                                 guard_callback([&] { self->finish(); });
                         }),
                         raw);
    raw->timeout = g_timeout_add(static_cast<guint>(bound.count()), State::on_bound, raw);

    auto* pending = new PendingAnswer{raw->cancellable, raw};
    webkit_web_view_call_async_javascript_function(
        view, first_frame_composited, -1, nullptr, nullptr, nullptr, raw->cancellable.get(),
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<PendingAnswer> answer(static_cast<PendingAnswer*>(data));
            GError* error = nullptr;
            GRef<JSCValue> value =
                GRef<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
                    WEBKIT_WEB_VIEW(source), result, &error));
            GErrorPtr owned(error);
            if (g_cancellable_is_cancelled(answer->cancellable.get()))
                return;
            // A page that cannot answer (its script is off, or it has already left) is taken
            // as painted: the next frame drawn is then what the window shows of it.
            static_cast<State*>(answer->state)->page_answered();
        },
        pending);
    return std::unique_ptr<FirstFrameWatch>(new FirstFrameWatch(std::move(state)));
}

} // namespace oriel::gtk
