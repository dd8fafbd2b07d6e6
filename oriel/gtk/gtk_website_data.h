#pragma once

#include "oriel/core/expected.h"
#include "oriel/core/website_data.h"

#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;

namespace oriel::gtk {

// The website data folders for `identifier` under the XDG data and cache folders, made if
// they are missing (readable by the user only). A folder that an earlier version kept under
// the program's file name is moved there first, once, so that no user loses what pages
// stored.
Expected<WebsiteDataFolders> prepare_website_data(std::string_view identifier);

// A web context whose website data lives in `folders`, with cookies kept in the SQLite store
// there. A reference the caller owns.
WebKitWebContext* new_persistent_web_context(const WebsiteDataFolders& folders);

} // namespace oriel::gtk
