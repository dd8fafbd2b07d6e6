#pragma once

#include "oriel/core/drop.h"

#include <functional>
#include <optional>

typedef struct _WebKitWebView WebKitWebView;

namespace oriel::gtk {

class GtkBackend;

// Gathers what is dropped on a web view, once it is known in full, for the window's behaviour:
// it keeps the engine from loading the drop in place of the page and reports it to the page's
// events.
class GtkNavigationPolicy {
  public:
    // `on_drop` hears of every drop the shell handles, once it is known in full.
    GtkNavigationPolicy(GtkBackend& backend, WebKitWebView* view, bool handles_drops,
                        std::function<void(Drop)> on_drop = {});
    ~GtkNavigationPolicy();
    GtkNavigationPolicy(const GtkNavigationPolicy&) = delete;
    GtkNavigationPolicy& operator=(const GtkNavigationPolicy&) = delete;

  private:
    void record_drop();

    GtkBackend& backend_;
    WebKitWebView* view_;
    std::function<void(Drop)> on_drop_;
    // What is being dragged over the page, as the engine read it, and whether a drop waits
    // for it.
    std::optional<Drop> dragged_;
    bool dropping_ = false;
    double drop_x_ = 0;
    double drop_y_ = 0;
};

} // namespace oriel::gtk
