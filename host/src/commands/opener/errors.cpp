#include "commands/opener/errors.h"

namespace pelmarin::opener {
namespace {

std::string with_suffix(const std::optional<std::string>& with) {
    return with ? " with " + *with : std::string();
}

} // namespace

std::string url_not_allowed(std::string_view url, const std::optional<std::string>& with) {
    return "Not allowed to open url " + std::string(url) + with_suffix(with);
}

std::string path_not_allowed(std::string_view path, const std::optional<std::string>& with) {
    return "Not allowed to open path " + std::string(path) + with_suffix(with);
}

std::string path_without_parent(std::string_view path) {
    return "Path doesn't have a parent: " + std::string(path);
}

std::string item_list_failed(std::string_view path) {
    return "Failed to convert path '" + std::string(path) + "' to ITEMIDLIST";
}

std::string os_error(std::string_view message, long long code) {
    return std::string(message) + " (os error " + std::to_string(code) + ")";
}

} // namespace pelmarin::opener
