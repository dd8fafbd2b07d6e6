#include "oriel/core/install_layout.h"

namespace oriel::platform {

std::optional<std::string> parse_bundle_marker(std::string_view text) {
    std::string_view word = text.substr(0, text.find('\n'));
    if (word.ends_with('\r'))
        word.remove_suffix(1);
    if (word.empty() || word.size() > 16)
        return std::nullopt;
    for (char c : word) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return std::nullopt;
    }
    return std::string(word);
}

} // namespace oriel::platform
