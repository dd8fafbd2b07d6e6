// Patterns and texts from anywhere: the matcher and the path arithmetic must neither crash
// nor take long, and what they promise must hold.
#include "commands/opener/glob.h"
#include "commands/opener/paths.h"
#include "commands/opener/win32/windows_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace pelmarin::opener;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view pattern = input.substr(0, split);
    const std::string_view text = split == std::string_view::npos ? input : input.substr(split + 1);

    for (const GlobMode mode : {GlobMode::address, GlobMode::posix_path, GlobMode::windows_path})
        (void)Glob(pattern, mode).matches(text);
    // A literal pattern matches the text it was made from. The matcher takes time in the square
    // of the text's length for it, so the check is made on texts short enough to stay fast,
    // which still hold every character that needs escaping.
    constexpr std::size_t literal_check_limit = 256;
    if (text.size() <= literal_check_limit && !Glob(glob_literal(text)).matches(text))
        std::abort();
    if (!Glob("*").matches(text))
        std::abort();

    for (const PathStyle style : {PathStyle::posix, PathStyle::windows}) {
        (void)parent_of(text, style);
        const std::string absolute = lexically_absolute(text, "/base", style);
        if (style == PathStyle::posix && !absolute.starts_with('/'))
            std::abort();
    }
    const auto wide = win32::to_utf16(text);
    (void)win32::ordinary_form(wide);
    (void)win32::quote_argument(wide);
    (void)win32::to_utf8(wide);
    return 0;
}
