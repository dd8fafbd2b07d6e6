// Accelerator texts as pages give them for menu items. A text that is read writes back in the
// canonical form, which reads again to the same accelerator and writes back unchanged; its key
// is one the backends know. A text that is refused gets a reason that quotes the text and names
// one of the faults, and a part it names as the culprit is part of the text.
#include "oriel/core/menu_model.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

bool known_key(const std::string& key) {
    if (key.size() == 1 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9')))
        return true;
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F' && key[1] != '0' &&
        std::all_of(key.begin() + 1, key.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const int number = std::stoi(key.substr(1));
        return number >= 1 && number <= 24;
    }
    const auto& names = oriel::accelerator_key_names();
    return std::find(names.begin(), names.end(), key) != names.end();
}

// The faults a refusal names after the quoted text.
constexpr std::array<std::string_view, 4> faults = {
    " has an empty part",
    " has a modifier after its key",
    " has more than one key",
    " has no key",
};
// The faults that also quote the part at fault, and what follows the quoted part.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> part_faults = {{
    {" has an unknown key \"", "\""},
    {" names the modifier \"", "\" twice"},
}};

void check_refusal(std::string_view text, const std::string& message) {
    if (text.empty()) {
        check(message == "accelerator is empty");
        return;
    }
    const std::string quoted = "accelerator \"" + std::string(text) + "\"";
    check(message.starts_with(quoted));
    const std::string_view fault = std::string_view(message).substr(quoted.size());
    if (std::find(faults.begin(), faults.end(), fault) != faults.end())
        return;
    for (const auto& [start, end] : part_faults) {
        if (!fault.starts_with(start) || !fault.ends_with(end))
            continue;
        const std::string_view part =
            fault.substr(start.size(), fault.size() - start.size() - end.size());
        check(!part.empty() && text.find(part) != std::string_view::npos);
        return;
    }
    check(false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = oriel::parse_accelerator(text);
    if (!parsed) {
        check_refusal(text, parsed.error().message);
        return 0;
    }
    check(known_key(parsed->key));
    const std::string canonical = oriel::to_string(*parsed);
    const auto again = oriel::parse_accelerator(canonical);
    check(again && *again == *parsed);
    check(oriel::to_string(*again) == canonical);
    return 0;
}
