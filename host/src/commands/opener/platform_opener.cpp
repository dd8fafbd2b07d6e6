#include "commands/opener/opener.h"

namespace pelmarin {

std::unique_ptr<oriel::Module> make_opener() {
    return opener::make_opener(opener::make_platform_desktop());
}

} // namespace pelmarin
