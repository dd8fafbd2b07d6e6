#pragma once

#include "startup/environment.h"
#include "startup/environment_budget.h"

#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace pelmarin {

// An environment held in memory, so that the reader can be run without touching the process.
// It refuses what a real environment refuses: an empty name, and a NUL or "=" in the name, or a
// NUL in the value.
class MemoryEnvironment final : public Environment {
  public:
    using Variables = std::map<std::string, std::string, std::less<>>;

    MemoryEnvironment() = default;
    MemoryEnvironment(std::initializer_list<std::pair<const std::string, std::string>> variables)
        : variables_(variables) {}
    explicit MemoryEnvironment(Variables variables) : variables_(std::move(variables)) {}

    std::optional<std::string> get(std::string_view name) const override {
        auto found = variables_.find(name);
        if (found == variables_.end()) {
            return std::nullopt;
        }
        return found->second;
    }

    bool set(std::string_view name, std::string_view value) override {
        if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != name.npos ||
            value.find('\0') != value.npos) {
            return false;
        }
        variables_.insert_or_assign(std::string(name), std::string(value));
        return true;
    }

    std::size_t used_size() const override {
        std::size_t used = 0;
        for (const auto& [name, value] : variables_)
            used += environment_entry_size(name, value);
        return used;
    }

    std::size_t capacity() const override { return capacity_; }
    void set_capacity(std::size_t capacity) { capacity_ = capacity; }

    const Variables& variables() const { return variables_; }

  private:
    Variables variables_;
    std::size_t capacity_ = std::numeric_limits<std::size_t>::max();
};

} // namespace pelmarin
