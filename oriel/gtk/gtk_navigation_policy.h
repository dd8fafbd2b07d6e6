#pragma once

#include "oriel/core/drop.h"

#include <functional>
#include <optional>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;

namespace oriel::gtk {

class GtkBackend;

// Carries out the core's rules for navigations the page did not make in its own window:
// new windows (one window: the own site loads here, nothing else opens), middle clicks on
// links to other sites (never loaded here), and the engine's loading of a dropped file or
// link (never, when the shell handles drops; what was dropped is kept for the page's events).
class GtkNavigationPolicy {
  public:
    // `on_drop` hears of every drop the shell handles, once it is known in full.
    GtkNavigationPolicy(GtkBackend& backend, WebKitWebView* view, bool handles_drops,
                        std::function<void(const Drop&)> on_drop = {});
    ~GtkNavigationPolicy();
    GtkNavigationPolicy(const GtkNavigationPolicy&) = delete;
    GtkNavigationPolicy& operator=(const GtkNavigationPolicy&) = delete;

    const DropTracker& drops() const { return drops_; }

  private:
    bool on_decide_policy(WebKitPolicyDecision* decision, int type);
    void record_drop();

    GtkBackend& backend_;
    WebKitWebView* view_;
    std::function<void(const Drop&)> on_drop_;
    DropTracker drops_;
    // What is being dragged over the page, as the engine read it, and whether a drop waits
    // for it.
    std::optional<Drop> dragged_;
    bool dropping_ = false;
    double drop_x_ = 0;
    double drop_y_ = 0;
};

} // namespace oriel::gtk
