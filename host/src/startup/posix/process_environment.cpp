#include "startup/environment.h"
#include "startup/environment_budget.h"

#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

extern char** environ;

namespace pelmarin {
namespace {

// A name that no POSIX environment can hold. getenv would match "A=B" against the variable A
// whose value starts with "B", so such names have to be turned away before the lookup.
bool impossible_name(std::string_view name) {
    return name.empty() || name.find_first_of(std::string_view("=\0", 2)) != name.npos;
}

// The environment file may set many thousands of variables, and getenv and setenv each walk
// the whole environment, which would make loading a long file take time in the square of its
// length. So the first use copies the environment into an array of its own, indexed by name,
// and makes that array the process's environment: a look-up and an addition then take the
// same time however many variables there are. A later setenv by anyone else copies the array
// again, as it does for any environment it did not make itself.
class ProcessEnvironment final : public Environment {
  public:
    std::optional<std::string> get(std::string_view name) const override {
        if (impossible_name(name))
            return std::nullopt;
        adopt();
        auto found = slots_.find(std::string(name));
        if (found == slots_.end())
            return std::nullopt;
        return std::string(entries_[found->second] + name.size() + 1);
    }

    bool set(std::string_view name, std::string_view value) override {
        if (impossible_name(name) || value.find('\0') != value.npos)
            return false;
        adopt();
        auto& storage = storage_();
        std::unique_ptr<char[]> entry(new char[name.size() + value.size() + 2]);
        std::memcpy(entry.get(), name.data(), name.size());
        entry[name.size()] = '=';
        std::memcpy(entry.get() + name.size() + 1, value.data(), value.size());
        entry[name.size() + 1 + value.size()] = '\0';
        char* text = entry.get();
        storage.push_back(std::move(entry));

        const std::string key(name);
        if (auto found = slots_.find(key); found != slots_.end()) {
            const char* old = entries_[found->second];
            used_ -= environment_entry_size(name, old + name.size() + 1);
            entries_[found->second] = text;
        } else {
            entries_.back() = text;
            slots_.emplace(key, entries_.size() - 1);
            entries_.push_back(nullptr);
        }
        used_ += environment_entry_size(name, value);
        environ = entries_.data();
        return true;
    }

    std::size_t used_size() const override {
        adopt();
        return used_;
    }

    std::size_t capacity() const override {
        const long space = ::sysconf(_SC_ARG_MAX);
        // POSIX guarantees at least 4096 bytes; an unknown limit is taken to be that.
        return environment_capacity(space > 0 ? static_cast<std::size_t>(space) : 4096);
    }

  private:
    // The strings stay for the life of the process: the environment points into them, and
    // whatever read a value may still hold the pointer.
    static std::vector<std::unique_ptr<char[]>>& storage_() {
        static auto* storage = new std::vector<std::unique_ptr<char[]>>();
        return *storage;
    }

    // Takes the process's current environment over, unless it already is this array.
    void adopt() const {
        if (environ != nullptr && environ == entries_.data())
            return;
        entries_.clear();
        slots_.clear();
        used_ = 0;
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
            const char* text = *entry;
            const char* equals = std::strchr(text, '=');
            if (equals == nullptr) {
                // Not a variable, and never found by a look-up, but passed on as it was.
                entries_.push_back(*entry);
                used_ += std::strlen(text) + 1 + sizeof(char*);
                continue;
            }
            const std::string name(text, equals);
            // The first of two entries of one name is the one getenv finds.
            if (slots_.emplace(name, entries_.size()).second) {
                entries_.push_back(*entry);
                used_ += environment_entry_size(name, equals + 1);
            }
        }
        entries_.push_back(nullptr);
        environ = entries_.data();
    }

    mutable std::vector<char*> entries_;
    mutable std::unordered_map<std::string, std::size_t> slots_;
    mutable std::size_t used_ = 0;
};

} // namespace

Environment& process_environment() {
    // Never destroyed: the process's environment is its array until the very end.
    static auto* environment = new ProcessEnvironment;
    return *environment;
}

} // namespace pelmarin
