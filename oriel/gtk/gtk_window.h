#pragma once

#include "oriel/core/backend.h"
#include "oriel/core/bridge.h"
#include "oriel/core/window_control.h"
#include "oriel/core/window_lifecycle.h"
#include "oriel/gtk/glib_ptr.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkWindow GdkWindow;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserMessage WebKitUserMessage;
typedef struct _GVariantBuilder GVariantBuilder;
typedef struct _GVariantIter GVariantIter;
typedef struct _GtkAccelGroup GtkAccelGroup;

namespace oriel::gtk {

class GtkBackend;
struct MenuHooks;

// The desktop's colour preference, from GTK's settings.
Theme desktop_theme();
class GtkPageGuard;
class GtkCloseFlow;
class GtkNavigationPolicy;

// A toplevel GTK window hosting one WebKit web view of the same label.
class GtkShellWindow final : public BackendWindow,
                             public WebView,
                             public WindowControl,
                             private BridgePeer {
  public:
    static Expected<std::unique_ptr<GtkShellWindow>>
    create(GtkBackend& backend, const WindowSpec& window_spec, WindowServices services);
    ~GtkShellWindow() override;

    std::string_view label() const override { return label_; }
    std::vector<WebView*> webviews() override;
    Expected<void> evaluate_script(std::string script) override;
    WindowControl* control() override { return this; }

    std::string title() override;
    PhysicalSize inner_size() override;
    PhysicalSize outer_size() override;
    PhysicalPosition inner_position() override;
    PhysicalPosition outer_position() override;
    double scale_factor() override;
    WindowState state() override;
    Theme theme() override;
    std::optional<Monitor> current_monitor() override;
    std::optional<Monitor> primary_monitor() override;
    std::vector<Monitor> available_monitors() override;
    PhysicalPosition cursor_position() override;
    void set_maximized(bool maximized) override;
    void close() override;
    void close_kept() override;
    PhysicalPosition webview_position() override;
    PhysicalSize webview_size() override;
    bool devtools_allowed() override;
    void toggle_devtools() override;
    void set_menu_bar(std::optional<MenuView> bar) override;
    void popup_menu(const MenuView& menu, std::optional<PhysicalPosition> at) override;

    const AssetResolver* assets() const { return services_.assets; }
    const std::string& own_origin() const { return services_.own_origin; }
    // Closes the window as a termination signal asks: the page is not asked to stay.
    void close_for_signal();
    // The window is on its way out (see GtkCloseFlow::leaving).
    bool leaving() const;
    static GtkShellWindow* from_view(WebKitWebView* view);
    // The shell window that `widget`, a toplevel GTK window, belongs to, or null.
    static GtkShellWindow* from_toplevel(GtkWidget* widget);
    // Asks every shell window to close, as Quit does: through the close request, which the
    // windows' listeners and pages may hold.
    static void close_every_window();

  private:
    GtkShellWindow(GtkBackend& backend, const WindowSpec& window_spec, WindowServices services);
    void build(const WindowSpec& window_spec);
    void apply_settings(const WindowSpec& window_spec);
    // Paints the view in the loading page's grey, or in the engine's white again.
    void paint_loading_background(bool on);
    // Runs `script` in the document on screen, as the window's behaviour orders.
    void run_script_now(const std::string& script);
    void on_destroyed();
    bool on_user_message(WebKitUserMessage* message);
    void release_bridge();
    GdkWindow* native_window() const;
    int scale() const;
    // Reports an event of this window to the shell; whether the shell kept its effect.
    bool report(WindowEvent event);
    void connect_window_events();
    void disconnect_window_events();
    void on_configured();
    void send_answer(DocumentHandle handle, const BridgeAnswer& answer) override;
    void drop(DocumentHandle handle) override;
    std::shared_ptr<MenuHooks> menu_hooks();
    void run_predefined(PredefinedItem item, const AboutInfo& about);
    void release_menus();

    GtkBackend& backend_;
    std::string label_;
    WindowServices services_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    GtkWidget* content_ = nullptr;
    GtkWidget* menu_bar_ = nullptr;
    GtkAccelGroup* accelerators_ = nullptr;
    GtkWidget* popup_ = nullptr;
    // What the items of this window's menus call; emptied when the window goes, since a
    // menu may outlive it for a moment.
    std::shared_ptr<MenuHooks> menu_hooks_;
    // GTK 3 cannot read these back from the window manager's function hints.
    bool maximizable_ = true;
    bool minimizable_ = true;
    GeometryReports geometry_;
    // The view's colour comes from the window's settings, and nothing else replaces it.
    bool keeps_own_background_ = false;
    Theme last_theme_ = Theme::light;
    // The web process's number of every call in flight, by the handle the bridge knows it by.
    std::unordered_map<DocumentHandle, std::uint64_t> pending_calls_;
    DocumentHandle next_handle_ = 1;
    std::unique_ptr<GtkPageGuard> guard_;
    std::unique_ptr<GtkCloseFlow> close_flow_;
    std::unique_ptr<GtkNavigationPolicy> navigation_policy_;
    // Answers made while a batch of calls is delivered, as one message's "a(tusay)" entries:
    // they go to the page together when the batch has been delivered.
    GVariantBuilder* answers_ = nullptr;
    bool delivering_ = false;
    // Batches of calls not yet delivered in full, oldest first, and the idle source that goes on
    // with them.
    std::deque<GVariantIter*> incoming_;
    guint delivery_source_ = 0;
    void deliver_some_calls();
    void drop_incoming_calls();
    void queue_answer(std::uint64_t call, std::uint32_t id, std::string_view content_type,
                      const std::string& body);
    void send_answers();
};

} // namespace oriel::gtk
