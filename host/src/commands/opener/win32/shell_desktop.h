#pragma once

#include "commands/opener/desktop.h"
#include "commands/opener/win32/shell_api.h"

#include <memory>

namespace pelmarin::opener::win32 {

// The Windows desktop: ShellExecuteExW for default handlers and named programs, the shell's
// item lists and SHOpenFolderAndSelectItems for folders and selections, all through `api`.
std::shared_ptr<Desktop> make_shell_desktop(ShellApi api);

// The table of the real Windows calls (only where the program is built for Windows).
ShellApi make_win32_shell_api();

} // namespace pelmarin::opener::win32
