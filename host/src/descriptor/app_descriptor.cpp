#include "descriptor/app_descriptor.h"

#include "commands/opener/opener.h"
#include "descriptor/access/access_table.h"
#include "descriptor/assets/asset_table.h"
#include "descriptor/descriptor_data.h"

namespace oriel {
extern const std::string_view global_api_script;
}

namespace pelmarin {

oriel::AppDescriptor build_app_descriptor() {
    oriel::AppDescriptor descriptor = generated::descriptor_base();
    // The shell's own page API first: the Opener's API adds itself to the object it makes.
    descriptor.global_scripts = {
        {"oriel", oriel::global_api_script},
        {"opener", opener_page_api_script},
    };
    descriptor.assets = make_asset_table();
    descriptor.access = make_access_table();
    return descriptor;
}

} // namespace pelmarin
