#include "oriel/modules/resources/resource_table.h"

namespace oriel::modules {

std::uint32_t ResourceTable::add(std::string_view window, std::shared_ptr<Resource> resource) {
    std::lock_guard lock(mutex_);
    const std::uint32_t id = next_id_++;
    auto found = windows_.find(window);
    if (found == windows_.end())
        found =
            windows_
                .emplace(std::string(window), std::map<std::uint32_t, std::shared_ptr<Resource>>{})
                .first;
    found->second.emplace(id, std::move(resource));
    return id;
}

std::shared_ptr<Resource> ResourceTable::find(std::string_view window, std::uint32_t id) const {
    std::lock_guard lock(mutex_);
    const auto table = windows_.find(window);
    if (table == windows_.end())
        return nullptr;
    const auto found = table->second.find(id);
    return found == table->second.end() ? nullptr : found->second;
}

bool ResourceTable::close(std::string_view window, std::uint32_t id) {
    std::shared_ptr<Resource> freed;
    {
        std::lock_guard lock(mutex_);
        const auto table = windows_.find(window);
        if (table == windows_.end())
            return false;
        const auto found = table->second.find(id);
        if (found == table->second.end())
            return false;
        // Freed outside the lock: a large image takes a moment to give back.
        freed = std::move(found->second);
        table->second.erase(found);
    }
    return true;
}

void ResourceTable::drop_window(std::string_view window) {
    std::map<std::uint32_t, std::shared_ptr<Resource>> freed;
    std::lock_guard lock(mutex_);
    const auto table = windows_.find(window);
    if (table == windows_.end())
        return;
    freed = std::move(table->second);
    windows_.erase(table);
}

std::size_t ResourceTable::size(std::string_view window) const {
    std::lock_guard lock(mutex_);
    const auto table = windows_.find(window);
    return table == windows_.end() ? 0 : table->second.size();
}

std::string resource_not_found(std::uint32_t id) {
    return "resource id " + std::to_string(id) + " not found";
}

} // namespace oriel::modules
