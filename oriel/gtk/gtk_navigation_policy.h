#pragma once

#include "oriel/core/drop.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;

namespace oriel::gtk {

class GtkBackend;

// Gathers what is dropped on a web view, once it is known in full, for the window's behaviour:
// it keeps the engine from acting on a drop the window refuses at all, keeps it from loading
// the drop in place of the page and reports it to the page's events.
class GtkNavigationPolicy {
  public:
    // Whether what holds these addresses may be dropped on the page at all.
    using Accepts = std::function<bool(const std::vector<std::string>& addresses)>;
    // `on_drop` hears of every drop the shell handles, once it is known in full. Drops that
    // `accepts` refuses never reach the engine, whether or not the shell handles drops.
    GtkNavigationPolicy(GtkBackend& backend, WebKitWebView* view, bool handles_drops,
                        Accepts accepts, std::function<void(Drop)> on_drop = {});
    ~GtkNavigationPolicy();
    GtkNavigationPolicy(const GtkNavigationPolicy&) = delete;
    GtkNavigationPolicy& operator=(const GtkNavigationPolicy&) = delete;

  private:
    void record_drop();

    GtkBackend& backend_;
    WebKitWebView* view_;
    bool handles_drops_;
    Accepts accepts_;
    std::function<void(Drop)> on_drop_;
    // The drag under way holds something that may not be dropped.
    bool refused_ = false;
    // What is being dragged over the page, as the engine read it, and whether a drop waits
    // for it.
    std::optional<Drop> dragged_;
    bool dropping_ = false;
    // The drag that the state above is of; compared only, never used.
    const void* drag_ = nullptr;
    double drop_x_ = 0;
    double drop_y_ = 0;
};

} // namespace oriel::gtk
