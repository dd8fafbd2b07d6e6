#include "oriel/core/downloads.h"
#include "oriel/core/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// Whatever a page or a server suggests, the offered name is one plain, visible file name.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view suggested(reinterpret_cast<const char*>(data), size);
    const std::string name = oriel::sanitize_download_name(suggested);
    if (name.empty() || name.size() > 255 || !oriel::utf8::is_well_formed(name))
        std::abort();
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
        std::abort();
    if (name.front() == '.' || name.back() == '.' || name.back() == ' ')
        std::abort();
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F)
            std::abort();
    }
    // A name that is already safe stays as it is.
    if (oriel::sanitize_download_name(name) != name)
        std::abort();
    const std::string partial = oriel::partial_download_name(name, "XXXXXX");
    if (partial.size() > 255 || partial.front() != '.' || !oriel::utf8::is_well_formed(partial))
        std::abort();
    return 0;
}
