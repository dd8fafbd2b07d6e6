#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace oriel::gtk {

// Makes every download of `context` ask first. The save dialog opens in the user's download
// folder with the suggested name made safe; it asks before replacing a file; Cancel writes
// and deletes nothing. The download is written beside the chosen file under a hidden partial
// name and only takes the chosen name once it is complete, so an interrupted download leaves
// nothing there, and a file that it replaces stays whole until then.
void ask_before_downloading(WebKitWebContext* context);

} // namespace oriel::gtk
