#pragma once

#include <optional>
#include <string>
#include <string_view>

// The failure texts that the opener's commands answer with.
namespace pelmarin::opener {

std::string url_not_allowed(std::string_view url, const std::optional<std::string>& with);
std::string path_not_allowed(std::string_view path, const std::optional<std::string>& with);
std::string path_without_parent(std::string_view path);
std::string item_list_failed(std::string_view path);
// A system error: the system's message for the code, then the code, as in
// "No such file or directory (os error 2)".
std::string os_error(std::string_view message, long long code);

} // namespace pelmarin::opener
