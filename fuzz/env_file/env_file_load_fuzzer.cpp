// The environment file as the program loads it: written to a real file below a real folder,
// found by the upward search and read in buffer-sized pieces, so that lines cross the reader's
// buffer boundary at every position. A trusted file must give exactly what the same text gives
// when read from memory; a file that others may write must never be applied; and the
// environment never grows past its capacity.
//
// Input: a flags byte (bits 0-1 pick the file's permissions; bits 2-4 all set put the text right
// after a buffer's worth of comment, which costs a hundred times the time of the other runs), two
// bytes for where in the text that boundary falls, a capacity byte (0: unlimited), then the text.
#include "startup/env_file.h"
#include "startup/memory_environment.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fs = std::filesystem;

using pelmarin::MemoryEnvironment;

namespace {

// The reader's buffer is 64 KiB.
constexpr std::size_t buffer_size = 64 * 1024;

void check(bool condition) {
    if (!condition)
        std::abort();
}

struct Place {
    fs::path root;
    fs::path file;
    fs::path start;
};

// Made once and never destroyed, so that the folder can still be removed at exit.
const Place& place() {
    static const Place* made = [] {
        std::string pattern = (fs::temp_directory_path() / "pelmarin-env-fuzz-XXXXXX").string();
        check(mkdtemp(pattern.data()) != nullptr);
        auto* made = new Place{pattern, fs::path(pattern) / "project" / ".env",
                               fs::path(pattern) / "project" / "src" / "app"};
        fs::create_directories(made->start);
        std::atexit([] { fs::remove_all(place().root); });
        return made;
    }();
    return *made;
}

MemoryEnvironment make_environment(std::size_t capacity_step) {
    MemoryEnvironment environment{{"B", "inherited"}};
    if (capacity_step > 0)
        environment.set_capacity(environment.used_size() + capacity_step * 24);
    return environment;
}

bool same_error(const pelmarin::EnvFileError& a, const pelmarin::EnvFileError& b) {
    return a.kind == b.kind && a.line == b.line && a.position == b.position;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    const std::uint8_t flags = data[0];
    const std::size_t boundary = (data[1] | data[2] << 8) % 2048;
    const std::size_t capacity_step = data[3];
    const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);

    std::string content;
    const bool padded = (flags & 0x1C) == 0x1C;
    if (padded) {
        // A comment line that ends `boundary` bytes before the buffer boundary.
        const std::size_t comment = buffer_size - boundary;
        content.append(1, '#');
        content.append(comment - 2, 'x');
        content.append(1, '\n');
    }
    content.append(text);

    static constexpr std::array<fs::perms, 4> modes = {
        fs::perms::owner_read | fs::perms::owner_write,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
            fs::perms::others_read,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_write,
    };
    const fs::perms mode = modes[flags & 3];
    const bool trusted = (flags & 3) < 2;
    {
        std::ofstream file(place().file, std::ios::binary | std::ios::trunc);
        file.write(content.data(), static_cast<std::streamsize>(content.size()));
        check(static_cast<bool>(file));
    }
    fs::permissions(place().file, mode);

    MemoryEnvironment from_file = make_environment(capacity_step);
    const auto loaded = pelmarin::load_env_file(from_file, place().start);
    const std::size_t capacity = from_file.capacity();
    check(from_file.used_size() <= capacity);
    check(from_file.get("B") == "inherited");

    if (!trusted) {
        // Passed over: the search goes on above and never applies this file.
        check(!loaded || loaded.value() != place().file);
        const auto found = pelmarin::find_env_file(place().start);
        check(!found || found.value() != place().file);
        return 0;
    }
    MemoryEnvironment from_text = make_environment(capacity_step);
    // The comment changes nothing, so the text alone after a line break must give the same.
    const auto parsed =
        pelmarin::parse_env_text(padded ? "\n" + std::string(text) : content, from_text);
    check(from_file.variables() == from_text.variables());
    if (parsed) {
        check(loaded && loaded.value() == place().file);
    } else {
        check(!loaded && same_error(loaded.error(), parsed.error()));
    }
    return 0;
}
