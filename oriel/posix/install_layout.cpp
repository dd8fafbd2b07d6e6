#include "oriel/core/install_layout.h"

#include <array>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace oriel::platform {

std::string program_directory() {
    std::array<char, PATH_MAX> path{};
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0)
        return {};
    std::string_view executable(path.data(), static_cast<std::size_t>(length));
    const std::size_t slash = executable.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    return std::string(executable.substr(0, slash == 0 ? 1 : slash));
}

std::string private_directory(std::string_view program_directory) {
    const std::size_t slash = program_directory.rfind('/');
    if (slash == std::string_view::npos || program_directory == "/")
        return {};
    return std::string(program_directory.substr(0, slash)) + "/" + ORIEL_INSTALL_PRIVATE_DIR;
}

std::optional<std::string> bundle_type() {
    const std::string folder = private_directory(program_directory());
    if (folder.empty())
        return std::nullopt;
    const std::string marker = folder + "/" + std::string(bundle_marker_name);
    const int fd = open(marker.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    std::array<char, 64> buffer{};
    const ssize_t length = read(fd, buffer.data(), buffer.size());
    close(fd);
    if (length <= 0)
        return std::nullopt;
    return parse_bundle_marker(std::string_view(buffer.data(), static_cast<std::size_t>(length)));
}

} // namespace oriel::platform
