#include "oriel/core/menu_model.h"

#include <algorithm>
#include <array>
#include <utility>

namespace oriel {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Other spellings of named keys, and the marks that stand for themselves.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> key_aliases{{
    {"return", "Enter"},    {"esc", "Escape"},     {"del", "Delete"},       {"arrowup", "Up"},
    {"arrowdown", "Down"},  {"arrowleft", "Left"}, {"arrowright", "Right"}, {"pgup", "PageUp"},
    {"pgdown", "PageDown"}, {"ins", "Insert"},     {"back", "Backspace"},   {"-", "Minus"},
    {"=", "Equal"},         {",", "Comma"},        {".", "Period"},         {"/", "Slash"},
    {"\\", "Backslash"},    {";", "Semicolon"},    {"'", "Quote"},          {"`", "Backquote"},
    {"[", "BracketLeft"},   {"]", "BracketRight"}, {"spacebar", "Space"},   {"plus", "Plus"},
}};

std::optional<std::string> key_name(std::string_view part) {
    const std::string low = lower(part);
    if (low.size() == 1 && low[0] >= 'a' && low[0] <= 'z')
        return std::string(1, static_cast<char>(low[0] - 'a' + 'A'));
    if (low.size() == 1 && low[0] >= '0' && low[0] <= '9')
        return low;
    if (low.size() >= 2 && low.size() <= 3 && low[0] == 'f' &&
        std::all_of(low.begin() + 1, low.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const int number = std::stoi(low.substr(1));
        if (number >= 1 && number <= 24 && low[1] != '0')
            return "F" + std::to_string(number);
        return std::nullopt;
    }
    for (std::string_view name : accelerator_key_names()) {
        if (lower(name) == low)
            return std::string(name);
    }
    for (const auto& [alias, name] : key_aliases) {
        if (alias == low)
            return std::string(name);
    }
    return std::nullopt;
}

enum class Modifier { none, control, shift, alt, super };

Modifier modifier_of(std::string_view part) {
    const std::string low = lower(part);
    if (low == "cmdorctrl" || low == "cmdorcontrol" || low == "commandorctrl" ||
        low == "commandorcontrol" || low == "ctrl" || low == "control")
        return Modifier::control;
    if (low == "shift")
        return Modifier::shift;
    if (low == "alt" || low == "option")
        return Modifier::alt;
    if (low == "super" || low == "cmd" || low == "command" || low == "meta")
        return Modifier::super;
    return Modifier::none;
}

} // namespace

const std::vector<std::string_view>& accelerator_key_names() {
    static const std::vector<std::string_view> names{
        "Enter",     "Tab",       "Space",  "Backspace", "Delete",      "Escape",      "Insert",
        "Home",      "End",       "PageUp", "PageDown",  "Up",          "Down",        "Left",
        "Right",     "Plus",      "Minus",  "Equal",     "Comma",       "Period",      "Slash",
        "Backslash", "Semicolon", "Quote",  "Backquote", "BracketLeft", "BracketRight"};
    return names;
}

Expected<Accelerator> parse_accelerator(std::string_view text) {
    const std::string quoted = "accelerator \"" + std::string(text) + "\"";
    if (text.empty())
        return fail("accelerator is empty");
    Accelerator accelerator;
    bool has_key = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('+', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view part = text.substr(start, end - start);
        // A trailing "+" after a separator, as in "Ctrl++", is the plus key itself.
        if (part.empty() && end + 1 == text.size() && start > 0) {
            part = "+";
            end = text.size();
        }
        while (!part.empty() && part.front() == ' ')
            part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ')
            part.remove_suffix(1);
        if (part.empty())
            return fail(quoted + " has an empty part");
        if (const Modifier modifier = modifier_of(part); modifier != Modifier::none) {
            if (has_key)
                return fail(quoted + " has a modifier after its key");
            bool* flag = modifier == Modifier::control ? &accelerator.control
                         : modifier == Modifier::shift ? &accelerator.shift
                         : modifier == Modifier::alt   ? &accelerator.alt
                                                       : &accelerator.super;
            if (*flag)
                return fail(quoted + " names the modifier \"" + std::string(part) + "\" twice");
            *flag = true;
        } else {
            auto key = part == "+" ? std::optional<std::string>("Plus") : key_name(part);
            if (!key)
                return fail(quoted + " has an unknown key \"" + std::string(part) + "\"");
            if (has_key)
                return fail(quoted + " has more than one key");
            accelerator.key = std::move(*key);
            has_key = true;
        }
        start = end + 1;
    }
    if (!has_key)
        return fail(quoted + " has no key");
    return accelerator;
}

std::string to_string(const Accelerator& accelerator, std::string_view super_name) {
    std::string out;
    if (accelerator.control)
        out += "Ctrl+";
    if (accelerator.alt)
        out += "Alt+";
    if (accelerator.shift)
        out += "Shift+";
    if (accelerator.super)
        out.append(super_name).append("+");
    return out + accelerator.key;
}

} // namespace oriel
