#pragma once

#include "descriptor/access/access_table_data.h"

#include <string>

namespace pelmarin::gen_access {

// C++ source that defines pelmarin::built_in_access::table as constant data holding `data`.
std::string write_table_source(const AccessTableData& data);

} // namespace pelmarin::gen_access
