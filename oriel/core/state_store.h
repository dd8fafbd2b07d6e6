#pragma once

#include <any>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace oriel {

// The shell's shared state store: one value per type, put in once during set-up and looked
// up by handlers on any thread.
class StateStore {
  public:
    // Stores `value` unless a value of that type is already there; returns whether it stored.
    template <class T> bool manage(T value) {
        std::lock_guard lock(mutex_);
        return values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
    }

    // The stored value of type T, or null. Values are never removed, so the pointer stays
    // valid for the life of the store.
    template <class T> const T* try_get() const {
        std::lock_guard lock(mutex_);
        auto it = values_.find(std::type_index(typeid(T)));
        return it == values_.end() ? nullptr : std::any_cast<T>(&it->second);
    }

  private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::any> values_;
};

} // namespace oriel
