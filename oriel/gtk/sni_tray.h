#pragma once

#include "oriel/core/tray_platform.h"

#include <memory>

namespace oriel::gtk {

// Tray icons over the StatusNotifierItem protocol on the session bus, with GIO's D-Bus
// support: each icon is an object on the bus that registers with the desktop's
// StatusNotifierWatcher, now or whenever one appears.
std::shared_ptr<TrayPlatform> make_status_notifier_tray();

} // namespace oriel::gtk
