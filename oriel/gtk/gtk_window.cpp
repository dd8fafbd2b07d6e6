#include "oriel/gtk/gtk_window.h"

#include "oriel/core/bridge_limits.h"
#include "oriel/core/fatal.h"
#include "oriel/core/window_timing.h"
#include "oriel/core/wire_names.h"
#include "oriel/gtk/glib_ptr.h"
#include "oriel/gtk/gtk_automation.h"
#include "oriel/gtk/gtk_backend.h"
#include "oriel/gtk/gtk_close_flow.h"
#include "oriel/gtk/gtk_devtools.h"
#include "oriel/gtk/gtk_navigation_policy.h"
#include "oriel/gtk/gtk_page_guard.h"
#include "oriel/gtk/webkit_scheme.h"

#include <cstring>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace oriel::gtk {

namespace {

constexpr const char* window_key = "oriel-window";

bool on_main_thread() {
    return g_main_context_is_owner(g_main_context_default());
}

GdkPixbuf* pixbuf_from(const RgbaImage& image) {
    if (image.width == 0 || image.rgba.size() != std::size_t(image.width) * image.height * 4)
        return nullptr;
    GBytesPtr bytes(g_bytes_new_static(image.rgba.data(), image.rgba.size()));
    return gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                     static_cast<int>(image.width), static_cast<int>(image.height),
                                     static_cast<int>(image.width * 4));
}

// Whether the page files answer `address`: every address of their scheme, whatever its host.
bool served_by_page_files(std::string_view address) {
    return address.size() > app_scheme.size() && address.starts_with(app_scheme) &&
           address[app_scheme.size()] == ':';
}

} // namespace

GtkShellWindow::GtkShellWindow(GtkBackend& backend, const WindowSpec& window_spec,
                               WindowServices services)
    : backend_(backend), label_(window_spec.label), services_(std::move(services)) {}

Expected<std::unique_ptr<GtkShellWindow>> GtkShellWindow::create(GtkBackend& backend,
                                                                 const WindowSpec& window_spec,
                                                                 WindowServices services) {
    if (window_spec.parent)
        return fail("window `" + window_spec.label +
                    "` names a parent window, which is not supported");
    std::unique_ptr<GtkShellWindow> window(
        new GtkShellWindow(backend, window_spec, std::move(services)));
    window->build(window_spec);
    return window;
}

GtkShellWindow::~GtkShellWindow() {
    release_menus();
    disconnect_window_events();
    guard_.reset();
    close_flow_.reset();
    navigation_policy_.reset();
    release_bridge();
    if (window_) {
        g_signal_handlers_disconnect_by_data(window_, this);
        g_signal_handlers_disconnect_by_data(view_, this);
        g_object_set_data(G_OBJECT(view_), window_key, nullptr);
        gtk_widget_destroy(window_);
    }
}

void GtkShellWindow::release_bridge() {
    if (services_.bridge)
        services_.bridge->detach();
    // The calls still in flight are never answered: the page goes with the view.
    drop_incoming_calls();
    pending_calls_.clear();
    if (answers_)
        g_variant_builder_unref(std::exchange(answers_, nullptr));
}

GtkShellWindow* GtkShellWindow::from_view(WebKitWebView* view) {
    return static_cast<GtkShellWindow*>(g_object_get_data(G_OBJECT(view), window_key));
}

std::vector<WebView*> GtkShellWindow::webviews() {
    if (!view_)
        return {};
    return {this};
}

void GtkShellWindow::build(const WindowSpec& window_spec) {
    if (services_.bridge)
        services_.bridge->attach(*this);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    for (const std::string& source : services_.page_scripts) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
    GtkCloseFlow::prepare(content);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, !window_spec.javascript_disabled);
    if (window_spec.user_agent)
        webkit_settings_set_user_agent(settings, window_spec.user_agent->c_str());
    webkit_settings_set_enable_developer_extras(settings, devtools_setting(window_spec));

    WebKitWebsiteDataManager* data = nullptr;
    if (window_spec.incognito)
        data = webkit_website_data_manager_new_ephemeral();

    view_ = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", backend_.web_context(), "user-content-manager",
        content, "settings", settings, "is-controlled-by-automation", automation_enabled(),
        data ? "website-data-manager" : nullptr, data, nullptr));
    g_object_unref(content);
    g_object_unref(settings);
    if (data)
        g_object_unref(data);
    g_object_set_data(G_OBJECT(view_), window_key, this);

    std::optional<GdkRGBA> own_background;
    if (window_spec.background_color) {
        const auto& c = *window_spec.background_color;
        own_background = GdkRGBA{c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0};
    } else if (window_spec.transparent) {
        own_background = GdkRGBA{0, 0, 0, 0};
    }
    // A colour of the window's own settings is always its colour; otherwise the window and
    // its view are grey from the start, like the loading page, until the app's page commits.
    keeps_own_background_ = own_background.has_value();
    if (own_background)
        webkit_web_view_set_background_color(view_, &*own_background);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    add_devtools_keys(window_, view_);
    offer_to_automation(view_);
    // A box, so that a menu bar can sit above the web view and take its height from it.
    content_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_end(GTK_BOX(content_), GTK_WIDGET(view_), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), content_);
    gtk_widget_show(content_);
    g_object_set_data(G_OBJECT(window_), window_key, this);
    apply_settings(window_spec);

    g_signal_connect_swapped(window_, "destroy", G_CALLBACK(+[](GtkShellWindow* self) {
                                 self->backend_.guarded([&] { self->on_destroyed(); });
                             }),
                             this);
    g_signal_connect(view_, "user-message-received",
                     G_CALLBACK(+[](WebKitWebView*, WebKitUserMessage* message,
                                    GtkShellWindow* self) -> gboolean {
                         bool handled = false;
                         self->backend_.guarded([&] { handled = self->on_user_message(message); });
                         return handled;
                     }),
                     this);

    connect_window_events();

    const std::string first_page = first_page_address(window_spec, services_.own_origin);
    guard_ = std::make_unique<GtkPageGuard>(
        backend_, view_, first_page, services_.own_origin,
        GtkPageGuard::Hooks{[this](const std::string& script) { run_script_now(script); },
                            [this](const WindowEvent& event) { return report(event); },
                            [this, first_page](const std::string& address) {
                                return served_by_page_files(address) &&
                                       served_by_page_files(first_page) &&
                                       gives_first_page_document(assets(), address, first_page,
                                                                 services_.own_origin);
                            },
                            [this](bool on) { paint_loading_background(on); }},
        window_timing());
    close_flow_ = std::make_unique<GtkCloseFlow>(
        backend_, window_, view_, [this] { return report({WindowEvent::Kind::close_requested}); },
        [this] {
            if (guard_)
                guard_->lifecycle().leaving();
        });
    navigation_policy_ = std::make_unique<GtkNavigationPolicy>(
        backend_, view_, window_spec.drag_drop_enabled,
        [this](const std::vector<std::string>& addresses) {
            return !guard_ || guard_->lifecycle().drop_offered(addresses) ==
                                  WindowLifecycle::DropDecision::take;
        },
        [this](Drop drop) {
            // The engine gives the place in the view in application pixels.
            drop.x *= scale();
            drop.y *= scale();
            if (guard_)
                guard_->lifecycle().dropped(std::move(drop));
        });
    guard_->lifecycle().start();
    gtk_widget_show(GTK_WIDGET(view_));
    if (window_spec.visible) {
        if (window_spec.focus)
            gtk_window_present(GTK_WINDOW(window_));
        else
            gtk_widget_show(window_);
    }
}

// The loading page's grey (#808080), for the window's toolkit background and the view's own.
constexpr GdkRGBA loading_page_grey{128 / 255.0, 128 / 255.0, 128 / 255.0, 1};

void GtkShellWindow::paint_loading_background(bool on) {
    if (keeps_own_background_ || !view_)
        return;
    // The engine's default is an opaque white.
    const GdkRGBA white{1, 1, 1, 1};
    webkit_web_view_set_background_color(view_, on ? &loading_page_grey : &white);
}

void GtkShellWindow::apply_settings(const WindowSpec& window_spec) {
    GtkWindow* window = GTK_WINDOW(window_);
    maximizable_ = window_spec.maximizable;
    minimizable_ = window_spec.minimizable;
    gtk_window_set_title(window, window_spec.title.c_str());
    // The size is the inner size; the window manager adds its frame around it.
    gtk_window_set_default_size(window, static_cast<int>(window_spec.width),
                                static_cast<int>(window_spec.height));
    GdkGeometry geometry{};
    int hints = 0;
    if (window_spec.min_width || window_spec.min_height) {
        geometry.min_width = static_cast<int>(window_spec.min_width.value_or(0));
        geometry.min_height = static_cast<int>(window_spec.min_height.value_or(0));
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (window_spec.max_width || window_spec.max_height) {
        geometry.max_width =
            window_spec.max_width ? static_cast<int>(*window_spec.max_width) : G_MAXINT16;
        geometry.max_height =
            window_spec.max_height ? static_cast<int>(*window_spec.max_height) : G_MAXINT16;
        hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints)
        gtk_window_set_geometry_hints(window, nullptr, &geometry,
                                      static_cast<GdkWindowHints>(hints));
    if (window_spec.x && window_spec.y)
        gtk_window_move(window, static_cast<int>(*window_spec.x), static_cast<int>(*window_spec.y));
    else if (window_spec.center)
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(window, window_spec.resizable);
    gtk_window_set_decorated(window, window_spec.decorations);
    gtk_window_set_deletable(window, window_spec.closable);
    gtk_window_set_accept_focus(window, window_spec.focusable);
    gtk_window_set_focus_on_map(window, window_spec.focus);
    gtk_window_set_keep_above(window, window_spec.always_on_top);
    gtk_window_set_keep_below(window, window_spec.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(window, window_spec.skip_taskbar);
    gtk_window_set_skip_pager_hint(window, window_spec.skip_taskbar);
    if (window_spec.visible_on_all_workspaces)
        gtk_window_stick(window);
    if (window_spec.maximized)
        gtk_window_maximize(window);
    if (window_spec.fullscreen)
        gtk_window_fullscreen(window);
    if (!window_spec.transparent) {
        // The toolkit's own background shows for the moments before the view first draws: in
        // the loading page's grey, no light frame comes before it.
        GRef<GtkCssProvider> grey = GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
        gtk_css_provider_load_from_data(grey.get(), "* { background-color: #808080; }", -1,
                                        nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(window_),
                                       GTK_STYLE_PROVIDER(grey.get()),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    if (window_spec.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(window_);
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen))
            gtk_widget_set_visual(window_, visual);
        gtk_widget_set_app_paintable(window_, TRUE);
    }
    if (window_spec.theme) {
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                     *window_spec.theme == Theme::dark, nullptr);
    }
    if (GdkPixbuf* icon = pixbuf_from(services_.default_icon)) {
        gtk_window_set_icon(window, icon);
        g_object_unref(icon);
    }
    // GTK 3 can only ask the window manager to leave out the minimise and maximise buttons
    // through its function hints, which it sets once the window is realised.
    if (!window_spec.minimizable || !window_spec.maximizable) {
        struct Functions {
            bool minimizable, maximizable, resizable, closable;
        };
        auto* functions = new Functions{window_spec.minimizable, window_spec.maximizable,
                                        window_spec.resizable, window_spec.closable};
        g_signal_connect_data(
            window_, "realize", G_CALLBACK(+[](GtkWidget* widget, Functions* f) {
                int mask = GDK_FUNC_MOVE;
                if (f->minimizable)
                    mask |= GDK_FUNC_MINIMIZE;
                if (f->maximizable)
                    mask |= GDK_FUNC_MAXIMIZE;
                if (f->resizable)
                    mask |= GDK_FUNC_RESIZE;
                if (f->closable)
                    mask |= GDK_FUNC_CLOSE;
                gdk_window_set_functions(gtk_widget_get_window(widget),
                                         static_cast<GdkWMFunction>(mask));
            }),
            functions, [](gpointer data, GClosure*) { delete static_cast<Functions*>(data); },
            GConnectFlags(0));
    }
}

void GtkShellWindow::close_for_signal() {
    if (close_flow_)
        close_flow_->force();
}

bool GtkShellWindow::leaving() const {
    return close_flow_ && close_flow_->leaving();
}

Expected<void> GtkShellWindow::evaluate_script(std::string script) {
    if (!on_main_thread()) {
        backend_.post_to_main([this, script = std::move(script)]() mutable {
            (void)evaluate_script(std::move(script));
        });
        return {};
    }
    if (!view_)
        return fail("the web view is gone");
    if (guard_)
        guard_->lifecycle().run_script(std::move(script));
    return {};
}

void GtkShellWindow::run_script_now(const std::string& script) {
    // The result tells whether the script threw: the guard must know when the script that
    // should take the first page on could not, since nothing else would. The window is found
    // again from its view, which the call keeps alive, because it may be gone by then.
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            GUniquePtr<char> script(static_cast<char*>(data));
            GError* raw = nullptr;
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &raw);
            GErrorPtr error(raw);
            if (value)
                g_object_unref(value);
            GtkShellWindow* self = from_view(WEBKIT_WEB_VIEW(source));
            if (!self || !error ||
                !g_error_matches(error.get(), WEBKIT_JAVASCRIPT_ERROR,
                                 WEBKIT_JAVASCRIPT_ERROR_SCRIPT_FAILED))
                return;
            self->backend_.guarded([&] {
                if (self->guard_)
                    self->guard_->lifecycle().script_failed(script.get(), error->message);
            });
        },
        g_strndup(script.data(), script.size()));
}

void GtkShellWindow::on_destroyed() {
    report({WindowEvent::Kind::destroyed});
    release_menus();
    disconnect_window_events();
    guard_.reset();
    close_flow_.reset();
    navigation_policy_.reset();
    release_bridge();
    g_signal_handlers_disconnect_by_data(view_, this);
    // A script's answer may still come for the view; it must not find this window.
    g_object_set_data(G_OBJECT(view_), window_key, nullptr);
    window_ = nullptr;
    view_ = nullptr;
    backend_.window_destroyed(this);
}

// The web-process extension sends the calls a page made within one task together, as one
// wire::invoke_message; answers go back to the page the same way.
bool GtkShellWindow::on_user_message(WebKitUserMessage* message) {
    if (g_strcmp0(webkit_user_message_get_name(message), wire::security_refusal_message.data()) ==
        0) {
        GVariant* text = webkit_user_message_get_parameters(message);
        if (guard_ && text && g_variant_is_of_type(text, G_VARIANT_TYPE_STRING))
            guard_->lifecycle().engine_refused(g_variant_get_string(text, nullptr));
        return true;
    }
    if (g_strcmp0(webkit_user_message_get_name(message), wire::invoke_message.data()) != 0)
        return false;
    if (!services_.bridge)
        return false;
    GVariant* calls = webkit_user_message_get_parameters(message);
    if (!calls || !g_variant_is_of_type(calls, G_VARIANT_TYPE(wire::invoke_batch_type.data()))) {
        // Nothing in it can be answered; the refusal is for the record.
        const DocumentHandle handle = next_handle_++;
        pending_calls_.emplace(handle, 0);
        services_.bridge->refuse(handle, "the bridge message has the wrong shape");
        return true;
    }
    // Batches are delivered in order, each in slices, so that a page that sends many calls at
    // once never holds the main loop for long.
    incoming_.push_back(g_variant_iter_new(calls));
    if (!delivery_source_ && !delivering_)
        deliver_some_calls();
    return true;
}

void GtkShellWindow::deliver_some_calls() {
    delivery_source_ = 0;
    // Calls answered at once (most are) have their answers sent together after the slice.
    delivering_ = true;
    const gint64 deadline =
        g_get_monotonic_time() +
        std::chrono::duration_cast<std::chrono::microseconds>(bridge_delivery_slice).count();
    guint64 call = 0;
    guint64 document = 0;
    const char* origin = nullptr;
    GVariantIter* above = nullptr;
    const char* text = nullptr;
    unsigned delivered = 0;
    std::size_t read = 0;
    // A call may close the window; the calls after it then go with the page.
    while (view_ && !incoming_.empty()) {
        GVariantIter* batch = incoming_.front();
        if (!g_variant_iter_next(batch, "(tt&sas&s)", &call, &document, &origin, &above, &text)) {
            g_variant_iter_free(batch);
            incoming_.pop_front();
            continue;
        }
        std::vector<std::string> ancestors;
        const char* ancestor = nullptr;
        while (g_variant_iter_next(above, "&s", &ancestor))
            ancestors.emplace_back(ancestor);
        g_variant_iter_free(above);
        const DocumentHandle handle = next_handle_++;
        pending_calls_.emplace(handle, call);
        services_.bridge->deliver(
            BridgeMessage{text, origin, std::move(ancestors), handle, document});
        // The clock is read now and then, since reading it costs more than many a small call;
        // after every large one.
        read += std::strlen(text);
        if ((++delivered % 32 == 0 || read >= 64 * 1024) && g_get_monotonic_time() >= deadline)
            break;
        if (read >= 64 * 1024)
            read = 0;
    }
    delivering_ = false;
    send_answers();
    if (!view_) {
        drop_incoming_calls();
        return;
    }
    if (!incoming_.empty())
        // Below drawing and input, so that both come between two slices.
        delivery_source_ = g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer data) -> gboolean {
                auto* self = static_cast<GtkShellWindow*>(data);
                self->backend_.guarded([&] { self->deliver_some_calls(); });
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
}

void GtkShellWindow::drop_incoming_calls() {
    if (delivery_source_)
        g_source_remove(std::exchange(delivery_source_, 0));
    if (delivering_)
        return; // the slice under way lets them go when it ends
    for (GVariantIter* batch : incoming_)
        g_variant_iter_free(batch);
    incoming_.clear();
}

void GtkShellWindow::queue_answer(std::uint64_t call, std::uint32_t id,
                                  std::string_view content_type, const std::string& body) {
    if (!answers_)
        answers_ = g_variant_builder_new(G_VARIANT_TYPE(wire::answer_batch_type.data()));
    const std::string type(content_type);
    g_variant_builder_add(
        answers_, "(tus@ay)", static_cast<guint64>(call), id, type.c_str(),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, body.data(), body.size(), 1));
    if (!delivering_)
        send_answers();
}

void GtkShellWindow::send_answers() {
    GVariantBuilder* answers = std::exchange(answers_, nullptr);
    if (!answers)
        return;
    GVariant* parameters = g_variant_builder_end(answers);
    g_variant_builder_unref(answers);
    if (!view_) {
        g_variant_unref(g_variant_ref_sink(parameters));
        return;
    }
    webkit_web_view_send_message_to_page(
        view_, webkit_user_message_new(wire::answer_message.data(), parameters), nullptr, nullptr,
        nullptr);
}

void GtkShellWindow::send_answer(DocumentHandle handle, const BridgeAnswer& answer) {
    auto call = pending_calls_.find(handle);
    if (call == pending_calls_.end())
        return;
    const std::uint64_t number = call->second;
    pending_calls_.erase(call);
    if (number != 0)
        queue_answer(number, answer.id, answer.content_type, answer.body);
}

void GtkShellWindow::drop(DocumentHandle handle) {
    auto call = pending_calls_.find(handle);
    if (call == pending_calls_.end())
        return;
    const std::uint64_t number = call->second;
    pending_calls_.erase(call);
    // The extension forgets a call that is answered with no content type.
    if (number != 0)
        queue_answer(number, 0, "", {});
}

} // namespace oriel::gtk
