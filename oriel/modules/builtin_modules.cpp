#include "oriel/modules/builtin_modules.h"

#include "oriel/modules/app/app_module.h"
#include "oriel/modules/path/path_module.h"

namespace oriel::modules {

std::vector<std::unique_ptr<Module>> make_builtin_modules() {
    std::vector<std::unique_ptr<Module>> modules;
    modules.push_back(make_app_module());
    modules.push_back(make_path_module());
    return modules;
}

} // namespace oriel::modules
