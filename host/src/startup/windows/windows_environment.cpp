#include "startup/windows/windows_environment.h"

#include "oriel/core/utf16.h"
#include "startup/environment_budget.h"

#include <limits>
#include <string>

namespace pelmarin {
namespace {

// "=" separates a name from its value in the environment block, and the names that start with
// it are the system's hidden per-drive directories.
bool impossible_name(std::string_view name) {
    return name.empty() || name.find_first_of(std::string_view("=\0", 2)) != name.npos ||
           !oriel::utf8::is_well_formed(name);
}

class WindowsEnvironment final : public Environment {
  public:
    explicit WindowsEnvironment(EnvironmentCalls calls) : calls_(std::move(calls)) {}

    std::optional<std::string> get(std::string_view name) const override {
        if (impossible_name(name)) {
            return std::nullopt;
        }
        const std::u16string wide_name = oriel::utf16::from_utf8(name);
        std::u16string value(64, u'\0');
        while (true) {
            calls_.set_last_error(error_success);
            const std::uint32_t length = calls_.get_variable(
                wide_name.c_str(), value.data(), static_cast<std::uint32_t>(value.size()));
            if (length == 0) {
                // An empty value also gives 0, but leaves no error behind.
                if (calls_.last_error() == error_envvar_not_found) {
                    return std::nullopt;
                }
                return std::string();
            }
            if (length < value.size()) {
                value.resize(length);
                return oriel::utf16::to_utf8(value, oriel::utf16::LoneSurrogate::keep_ill_formed);
            }
            // Too small: `length` is the size needed, the terminating null included.
            value.assign(length, u'\0');
        }
    }

    bool set(std::string_view name, std::string_view value) override {
        // The environment holds UTF-16 C strings: a NUL would cut the value short, and bytes
        // that are not UTF-8 have no faithful UTF-16 form.
        if (impossible_name(name) || value.find('\0') != value.npos ||
            !oriel::utf8::is_well_formed(value)) {
            return false;
        }
        return calls_.set_variable(oriel::utf16::from_utf8(name).c_str(),
                                   oriel::utf16::from_utf8(value).c_str());
    }

    std::size_t used_size() const override {
        char16_t* const block = calls_.strings();
        std::size_t used = 0;
        std::size_t length = 0;
        for (const char16_t* entry = block; entry && *entry; entry += length + 1) {
            length = std::char_traits<char16_t>::length(entry);
            const std::u16string_view text(entry, length);
            // The entries that start with "=" are the system's own per-drive directories.
            const std::size_t equals = text.find(u'=', 1);
            if (text.front() == u'=' || equals == text.npos)
                continue;
            used += environment_entry_size(oriel::utf16::to_utf8(text.substr(0, equals)),
                                           oriel::utf16::to_utf8(text.substr(equals + 1)));
        }
        if (block)
            calls_.free_strings(block);
        return used;
    }

    std::size_t capacity() const override {
        // Windows sets no limit on the whole environment block that a new process gets, only
        // on each value (32,767 characters, which SetEnvironmentVariableW enforces).
        return std::numeric_limits<std::size_t>::max() / 2;
    }

  private:
    EnvironmentCalls calls_;
};

} // namespace

std::unique_ptr<Environment> make_windows_environment(EnvironmentCalls calls) {
    return std::make_unique<WindowsEnvironment>(std::move(calls));
}

} // namespace pelmarin
