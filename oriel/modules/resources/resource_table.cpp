#include "oriel/modules/resources/resource_table.h"

#include <vector>

namespace oriel::modules {

std::uint32_t ResourceTable::add(const ResourceOwner& owner, std::shared_ptr<Resource> resource) {
    std::lock_guard lock(mutex_);
    const std::uint32_t id = next_id_++;
    auto found = windows_.find(owner.window);
    if (found == windows_.end())
        found = windows_.emplace(std::string(owner.window), std::map<std::uint32_t, Entry>{}).first;
    found->second.emplace(id, Entry{std::move(resource), owner.document});
    return id;
}

const ResourceTable::Entry* ResourceTable::reached(const ResourceOwner& owner,
                                                   std::uint32_t id) const {
    const auto table = windows_.find(owner.window);
    if (table == windows_.end())
        return nullptr;
    const auto found = table->second.find(id);
    if (found == table->second.end())
        return nullptr;
    const Entry& entry = found->second;
    if (entry.document && entry.document != owner.document)
        return nullptr;
    return &entry;
}

std::shared_ptr<Resource> ResourceTable::find(const ResourceOwner& owner, std::uint32_t id) const {
    std::lock_guard lock(mutex_);
    const Entry* entry = reached(owner, id);
    return entry ? entry->resource : nullptr;
}

bool ResourceTable::close(const ResourceOwner& owner, std::uint32_t id) {
    std::shared_ptr<Resource> freed;
    {
        std::lock_guard lock(mutex_);
        if (!reached(owner, id))
            return false;
        auto& table = windows_.find(owner.window)->second;
        const auto found = table.find(id);
        // Freed outside the lock: a large image takes a moment to give back.
        freed = std::move(found->second.resource);
        table.erase(found);
    }
    return true;
}

void ResourceTable::drop_documents(std::string_view window) {
    std::vector<std::shared_ptr<Resource>> freed;
    std::lock_guard lock(mutex_);
    const auto table = windows_.find(window);
    if (table == windows_.end())
        return;
    for (auto it = table->second.begin(); it != table->second.end();) {
        if (it->second.document) {
            freed.push_back(std::move(it->second.resource));
            it = table->second.erase(it);
        } else {
            ++it;
        }
    }
}

void ResourceTable::drop_window(std::string_view window) {
    std::map<std::uint32_t, Entry> freed;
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
