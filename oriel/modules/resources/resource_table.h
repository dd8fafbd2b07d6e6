#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace oriel::modules {

// Something a page holds by number, such as a decoded image.
class Resource {
  public:
    virtual ~Resource() = default;
};

// The resources of each window, by id. Ids are never 0 and never reused, so a page that
// keeps a closed id gets "not found" rather than someone else's resource. A window's
// resources go when the window goes. Every method may be called from any thread.
class ResourceTable {
  public:
    std::uint32_t add(std::string_view window, std::shared_ptr<Resource> resource);
    // The resource `id` of `window`, or null.
    std::shared_ptr<Resource> find(std::string_view window, std::uint32_t id) const;
    template <class T> std::shared_ptr<T> find_as(std::string_view window, std::uint32_t id) const {
        return std::dynamic_pointer_cast<T>(find(window, id));
    }
    // Frees the resource; whether there was one.
    bool close(std::string_view window, std::uint32_t id);
    void drop_window(std::string_view window);
    std::size_t size(std::string_view window) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::map<std::uint32_t, std::shared_ptr<Resource>>, std::less<>> windows_;
    std::uint32_t next_id_ = 1;
};

// The failure text for an id that names no resource of the calling window.
std::string resource_not_found(std::uint32_t id);

} // namespace oriel::modules
