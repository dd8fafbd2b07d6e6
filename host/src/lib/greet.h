#pragma once

#include "oriel/core/module.h"

namespace pelmarin {

// The application's own command handler. It knows one command, `greet`, which every page of
// the window may call.
oriel::CommandHandler command_registry();

} // namespace pelmarin
