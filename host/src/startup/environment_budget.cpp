#include "startup/environment_budget.h"

namespace pelmarin {

std::size_t environment_entry_size(std::string_view name, std::string_view value) {
    return name.size() + 1 + value.size() + 1 + sizeof(char*);
}

std::size_t environment_capacity(std::size_t argument_space) {
    return argument_space > environment_reserve ? argument_space - environment_reserve : 0;
}

bool environment_fits(std::size_t used, std::size_t capacity, std::size_t old_entry,
                      std::size_t new_entry) {
    if (new_entry <= old_entry)
        return true;
    const std::size_t after = used - (old_entry < used ? old_entry : used);
    return after <= capacity && new_entry <= capacity - after;
}

} // namespace pelmarin
