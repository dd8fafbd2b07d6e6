#include "startup/environment.h"

#include <cstdlib>
#include <string>

namespace pelmarin {
namespace {

// A name that no POSIX environment can hold. getenv would match "A=B" against the variable A
// whose value starts with "B", so such names have to be turned away before the lookup.
bool impossible_name(std::string_view name) {
    return name.empty() || name.find_first_of(std::string_view("=\0", 2)) != name.npos;
}

class ProcessEnvironment final : public Environment {
  public:
    std::optional<std::string> get(std::string_view name) const override {
        if (impossible_name(name)) {
            return std::nullopt;
        }
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) {
            return std::nullopt;
        }
        return std::string(value);
    }

    bool set(std::string_view name, std::string_view value) override {
        // setenv takes C strings, so a NUL would silently cut the value short.
        if (impossible_name(name) || value.find('\0') != value.npos) {
            return false;
        }
        return ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) == 0;
    }
};

} // namespace

Environment& process_environment() {
    static ProcessEnvironment environment;
    return environment;
}

} // namespace pelmarin
