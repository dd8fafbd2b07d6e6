// The Windows environment reader over a table of the Win32 calls that keeps the environment
// as the system does: an environment block in UTF-16, from the input, with names matched
// without regard to ASCII letter case. Then names (from the input, and every name in the block)
// are read, set and read again. Whatever the block holds: a name that the environment cannot
// hold makes no call; a value comes back exactly as the block holds it (lone surrogates kept);
// a value set reaches the system unchanged and reads back; the size of the variables counts
// exactly the entries that are variables; and every block taken is given back once.
//
// Input: UTF-16 units, little-endian. Up to the first two NULs in a row, the environment block;
// after them, names separated by NULs.
#include "oriel/core/utf16.h"
#include "startup/environment_budget.h"
#include "startup/windows/windows_environment.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace pelmarin;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

char16_t fold(char16_t c) {
    return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c;
}

bool same_name(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](auto x, auto y) { return fold(x) == fold(y); });
}

// The environment as the system keeps it: the block's strings in order.
struct System {
    std::vector<std::u16string> entries;
    std::uint32_t error = 0;
    std::set<char16_t*> blocks;
    std::vector<std::u16string> names_read;
    std::vector<std::pair<std::u16string, std::u16string>> values_set;

    // The entry of the variable `name`, as the system finds it: the first "name=..." whose
    // name (up to the first "=" after its first unit) matches.
    std::u16string* find(std::u16string_view name) {
        for (std::u16string& entry : entries) {
            const std::size_t equals = entry.find(u'=', 1);
            if (equals != entry.npos &&
                same_name(std::u16string_view(entry).substr(0, equals), name))
                return &entry;
        }
        return nullptr;
    }

    EnvironmentCalls calls() {
        EnvironmentCalls calls;
        calls.get_variable = [this](const char16_t* name, char16_t* buffer, std::uint32_t size) {
            names_read.emplace_back(name);
            const std::u16string* entry = find(name);
            if (!entry) {
                error = error_envvar_not_found;
                return std::uint32_t{0};
            }
            const std::u16string_view value =
                std::u16string_view(*entry).substr(entry->find(u'=', 1) + 1);
            if (value.size() + 1 > size)
                return static_cast<std::uint32_t>(value.size() + 1);
            std::copy(value.begin(), value.end(), buffer);
            buffer[value.size()] = u'\0';
            return static_cast<std::uint32_t>(value.size());
        };
        calls.set_variable = [this](const char16_t* name, const char16_t* value) {
            values_set.emplace_back(name, value);
            const std::u16string text = std::u16string(name) + u"=" + value;
            if (std::u16string* entry = find(name))
                *entry = text;
            else
                entries.push_back(text);
            return true;
        };
        calls.last_error = [this] { return error; };
        calls.set_last_error = [this](std::uint32_t value) { error = value; };
        // A block of exactly the size it needs, so that reading past its end is caught.
        calls.strings = [this] {
            std::size_t size = 1;
            for (const auto& entry : entries)
                size += entry.size() + 1;
            auto* block = new char16_t[size];
            char16_t* at = block;
            for (const auto& entry : entries) {
                at = std::copy(entry.begin(), entry.end(), at);
                *at++ = u'\0';
            }
            *at = u'\0';
            blocks.insert(block);
            return block;
        };
        calls.free_strings = [this](char16_t* block) {
            check(blocks.erase(block) == 1);
            delete[] block;
        };
        return calls;
    }

    std::size_t expected_size() const {
        std::size_t used = 0;
        for (const auto& entry : entries) {
            const std::size_t equals = entry.find(u'=', 1);
            if (entry.front() == u'=' || equals == entry.npos)
                continue;
            used += environment_entry_size(
                oriel::utf16::to_utf8(std::u16string_view(entry).substr(0, equals)),
                oriel::utf16::to_utf8(std::u16string_view(entry).substr(equals + 1)));
        }
        return used;
    }
};

bool holdable(const std::string& name) {
    return !name.empty() && name.find_first_of(std::string_view("=\0", 2)) == name.npos &&
           oriel::utf8::is_well_formed(name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    const std::size_t end = units.find(std::u16string_view(u"\0\0", 2));
    const std::u16string_view block =
        std::u16string_view(units).substr(0, end == units.npos ? units.size() : end);
    const std::u16string_view rest =
        end == units.npos ? std::u16string_view() : std::u16string_view(units).substr(end + 2);
    System system;
    for (std::size_t at = 0; at < block.size();) {
        const std::size_t stop = std::min(block.find(u'\0', at), block.size());
        if (stop > at)
            system.entries.emplace_back(block.substr(at, stop - at));
        at = stop + 1;
    }
    std::vector<std::u16string> names;
    for (std::size_t at = 0; at <= rest.size() && names.size() < 16;) {
        const std::size_t stop = std::min(rest.find(u'\0', at), rest.size());
        names.emplace_back(rest.substr(at, stop - at));
        at = stop + 1;
    }
    for (const auto& entry : system.entries) {
        if (const std::size_t equals = entry.find(u'=', 1); equals != entry.npos)
            names.push_back(entry.substr(0, equals));
    }

    const auto environment = make_windows_environment(system.calls());
    check(environment->used_size() == system.expected_size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::u16string& wide = names[i];
        const std::string name =
            oriel::utf16::to_utf8(wide, oriel::utf16::LoneSurrogate::keep_ill_formed);
        system.names_read.clear();
        const auto value = environment->get(name);
        if (!holdable(name)) {
            check(!value && system.names_read.empty());
            continue;
        }
        check(!system.names_read.empty() && system.names_read.back() == wide);
        const std::u16string* entry = system.find(wide);
        check(value.has_value() == (entry != nullptr));
        if (entry) {
            const auto held = std::u16string_view(*entry).substr(entry->find(u'=', 1) + 1);
            check(*value ==
                  oriel::utf16::to_utf8(held, oriel::utf16::LoneSurrogate::keep_ill_formed));
        }

        // The next name as the new value, or nothing.
        const std::string new_value =
            i + 1 < names.size() ? oriel::utf16::to_utf8(names[i + 1]) : std::string();
        system.values_set.clear();
        check(environment->set(name, new_value));
        check(system.values_set.size() == 1 && system.values_set[0].first == wide &&
              system.values_set[0].second == oriel::utf16::from_utf8(new_value));
        check(environment->get(name) == new_value);
    }
    check(environment->used_size() == system.expected_size());
    check(system.blocks.empty());
    return 0;
}
