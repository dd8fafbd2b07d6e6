#include "oriel/core/utf16.h"
#include "startup/environment.h"
#include "startup/environment_budget.h"

#include <limits>
#include <memory>
#include <string>
#include <windows.h>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide strings must be UTF-16");

namespace pelmarin {
namespace {

// Windows keeps the environment in UTF-16. Values are handed to the reader as UTF-8, except
// that a lone surrogate stays ill-formed, so that a value which is not Unicode is still told
// apart from one that is.
const wchar_t* wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// "=" separates a name from its value in the environment block, and the names that start with
// it are the system's hidden per-drive directories.
bool impossible_name(std::string_view name) {
    return name.empty() || name.find_first_of(std::string_view("=\0", 2)) != name.npos ||
           !oriel::utf8::is_well_formed(name);
}

class ProcessEnvironment final : public Environment {
  public:
    std::optional<std::string> get(std::string_view name) const override {
        if (impossible_name(name)) {
            return std::nullopt;
        }
        const std::u16string wide_name = oriel::utf16::from_utf8(name);
        std::u16string value(64, u'\0');
        while (true) {
            SetLastError(ERROR_SUCCESS);
            const DWORD length =
                GetEnvironmentVariableW(wide(wide_name), reinterpret_cast<wchar_t*>(value.data()),
                                        static_cast<DWORD>(value.size()));
            if (length == 0) {
                // An empty value also gives 0, but leaves no error behind.
                if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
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
        return SetEnvironmentVariableW(wide(oriel::utf16::from_utf8(name)),
                                       wide(oriel::utf16::from_utf8(value))) != 0;
    }

    std::size_t used_size() const override {
        struct BlockFree {
            void operator()(wchar_t* block) const noexcept { FreeEnvironmentStringsW(block); }
        };
        const std::unique_ptr<wchar_t, BlockFree> block(GetEnvironmentStringsW());
        std::size_t used = 0;
        for (const wchar_t* entry = block.get(); entry && *entry; entry += wcslen(entry) + 1) {
            const std::u16string_view text(reinterpret_cast<const char16_t*>(entry), wcslen(entry));
            // The entries that start with "=" are the system's own per-drive directories.
            const std::size_t equals = text.find(u'=', 1);
            if (text.front() == u'=' || equals == text.npos)
                continue;
            used += environment_entry_size(oriel::utf16::to_utf8(text.substr(0, equals)),
                                           oriel::utf16::to_utf8(text.substr(equals + 1)));
        }
        return used;
    }

    std::size_t capacity() const override {
        // Windows sets no limit on the whole environment block that a new process gets, only
        // on each value (32,767 characters, which SetEnvironmentVariableW enforces).
        return std::numeric_limits<std::size_t>::max() / 2;
    }
};

} // namespace

Environment& process_environment() {
    static ProcessEnvironment environment;
    return environment;
}

} // namespace pelmarin
