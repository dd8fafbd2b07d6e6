#include "startup/env_file.h"
#include "startup/memory_environment.h"
#include "startup/startup_address.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// Well-formed UTF-8, by a route of its own rather than the reader's, so that a fault in the
// reader's check does not hide itself here.
bool is_utf8(std::string_view text) {
    std::size_t index = 0;
    while (index < text.size()) {
        const auto lead = static_cast<unsigned char>(text[index]);
        std::size_t length = lead < 0x80   ? 1
                             : lead < 0xC2 ? 0
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF5 ? 4
                                           : 0;
        if (length == 0 || text.size() - index < length) {
            return false;
        }
        char32_t value = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t next = 1; next < length; ++next) {
            const auto byte = static_cast<unsigned char>(text[index + next]);
            if ((byte & 0xC0) != 0x80) {
                return false;
            }
            value = (value << 6) | (byte & 0x3F);
        }
        const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return false;
        }
        index += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // One inherited variable, so that references can reach the environment as well as the file.
    pelmarin::MemoryEnvironment environment{{"B", "inherited"}, {"BAD", "\xff"}};

    (void)pelmarin::parse_env_text(text, environment);

    for (const auto& [name, value] : environment.variables()) {
        if (name == "BAD") {
            continue;
        }
        // Whatever the file holds, only UTF-8 values within the size limit are ever set.
        if (!is_utf8(value) || value.size() > pelmarin::max_env_value_size) {
            std::abort();
        }
    }
    if (environment.get("B") != "inherited") {
        std::abort();
    }
    (void)pelmarin::resolve_startup_address(environment);

    // However the file grows the environment, it never grows past its capacity.
    pelmarin::MemoryEnvironment small{{"B", "inherited"}};
    small.set_capacity(small.used_size() + 512);
    (void)pelmarin::parse_env_text(text, small);
    if (small.used_size() > small.capacity()) {
        std::abort();
    }
    return 0;
}
