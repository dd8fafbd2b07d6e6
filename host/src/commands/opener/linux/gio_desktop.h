#pragma once

#include "commands/opener/desktop.h"

#include <memory>

namespace pelmarin::opener {

// The Linux desktop through GIO: default handlers by URI scheme and content type (through
// the desktop portal when sandboxed), programs started with an argument vector, and the
// file manager's org.freedesktop.FileManager1 interface on the session bus.
std::shared_ptr<Desktop> make_gio_desktop();

} // namespace pelmarin::opener
