#pragma once

#include "oriel/core/invoke.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace oriel::modules {

// Something a page holds by number, such as a decoded image.
class Resource {
  public:
    virtual ~Resource() = default;
};

// Who holds a resource: a window, and within it the document that made it (as the bridge
// names documents), or no document for what outlives the page that made it (a tray icon).
struct ResourceOwner {
    std::string_view window;
    std::optional<std::uint64_t> document;
};

// The calling document of `request`, as the owner of what it makes.
inline ResourceOwner document_of(const InvokeRequest& request) {
    return {request.window_label, request.document};
}

// The resources of each window, by id. Ids are never 0 and never reused, so a page that
// keeps a closed id gets "not found" rather than someone else's resource. What a document
// made only that document reaches, and it goes when the window's document is replaced; what
// belongs to no document every document of the window reaches. A window's resources go when
// the window goes. Every method may be called from any thread.
class ResourceTable {
  public:
    std::uint32_t add(const ResourceOwner& owner, std::shared_ptr<Resource> resource);
    // The resource `id` that `owner` reaches, or null.
    std::shared_ptr<Resource> find(const ResourceOwner& owner, std::uint32_t id) const;
    template <class T>
    std::shared_ptr<T> find_as(const ResourceOwner& owner, std::uint32_t id) const {
        return std::dynamic_pointer_cast<T>(find(owner, id));
    }
    // Frees the resource that `owner` reaches; whether there was one.
    bool close(const ResourceOwner& owner, std::uint32_t id);

    // The same for resources of the window that belong to no document.
    std::uint32_t add(std::string_view window, std::shared_ptr<Resource> resource) {
        return add(ResourceOwner{window, std::nullopt}, std::move(resource));
    }
    std::shared_ptr<Resource> find(std::string_view window, std::uint32_t id) const {
        return find(ResourceOwner{window, std::nullopt}, id);
    }
    template <class T> std::shared_ptr<T> find_as(std::string_view window, std::uint32_t id) const {
        return find_as<T>(ResourceOwner{window, std::nullopt}, id);
    }
    bool close(std::string_view window, std::uint32_t id) {
        return close(ResourceOwner{window, std::nullopt}, id);
    }

    // Frees what the window's documents made: its document was replaced, and the frames in it
    // with it.
    void drop_documents(std::string_view window);
    void drop_window(std::string_view window);
    std::size_t size(std::string_view window) const;

  private:
    struct Entry {
        std::shared_ptr<Resource> resource;
        std::optional<std::uint64_t> document;
    };
    const Entry* reached(const ResourceOwner& owner, std::uint32_t id) const;

    mutable std::mutex mutex_;
    std::map<std::string, std::map<std::uint32_t, Entry>, std::less<>> windows_;
    std::uint32_t next_id_ = 1;
};

// The failure text for an id that names no resource of the calling window.
std::string resource_not_found(std::uint32_t id);

} // namespace oriel::modules
