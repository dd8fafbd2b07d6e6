#pragma once

#include "oriel/core/backend.h"

#include <memory>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserMessage WebKitUserMessage;

namespace oriel::gtk {

class GtkBackend;

// A toplevel GTK window hosting one WebKit web view of the same label.
class GtkShellWindow final : public BackendWindow, public WebView {
  public:
    static Expected<std::unique_ptr<GtkShellWindow>>
    create(GtkBackend& backend, const WindowSpec& window_spec, WindowServices services);
    ~GtkShellWindow() override;

    std::string_view label() const override { return label_; }
    std::vector<WebView*> webviews() override;
    Expected<void> evaluate_script(std::string script) override;

    const AssetResolver* assets() const { return services_.assets; }
    static GtkShellWindow* from_view(WebKitWebView* view);

  private:
    GtkShellWindow(GtkBackend& backend, const WindowSpec& window_spec, WindowServices services);
    void build(const WindowSpec& window_spec);
    void apply_settings(const WindowSpec& window_spec);
    void on_committed();
    void on_destroyed();
    bool on_user_message(WebKitUserMessage* message);

    GtkBackend& backend_;
    std::string label_;
    WindowServices services_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    bool committed_ = false;
    std::vector<std::string> waiting_scripts_;
};

} // namespace oriel::gtk
