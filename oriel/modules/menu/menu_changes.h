#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace oriel::modules::menus {

// Tells everything that shows menus (window bars, tray icons) that a menu item changed, so
// that each can show the change. An item may sit in a window's bar and in a tray icon's menu
// at once, and either side may change it: the page through the menu module, or the user by
// toggling a check item. Main thread only.
class MenuChanges {
  public:
    using Listener = std::function<void()>;

    // The number to give unsubscribe when the listener goes.
    std::size_t subscribe(Listener listener) {
        listeners_.emplace(++last_, std::move(listener));
        return last_;
    }
    void unsubscribe(std::size_t subscription) { listeners_.erase(subscription); }

    // Calls every listener, in the order they came.
    void notify() const {
        // A copy, so that a listener may come or go while the others are told.
        std::vector<Listener> listeners;
        listeners.reserve(listeners_.size());
        for (const auto& [subscription, listener] : listeners_)
            listeners.push_back(listener);
        for (const Listener& listener : listeners)
            listener();
    }

  private:
    std::map<std::size_t, Listener> listeners_;
    std::size_t last_ = 0;
};

} // namespace oriel::modules::menus
