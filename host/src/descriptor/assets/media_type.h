#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace pelmarin {

// The media type of a served body requested under `path`: ".svg" paths by their extension;
// otherwise the body's leading-byte signature unless that says only "text/plain"; otherwise
// the extension table.
std::string_view media_type(std::span<const std::uint8_t> body, std::string_view path);

// The type that the body's leading bytes announce, if any.
std::optional<std::string_view> sniff_signature(std::span<const std::uint8_t> body);

// The type for the text after the last "." of `path` (the whole path when it has none),
// "text/html" for an extension the table does not know.
std::string_view media_type_by_extension(std::string_view path);

} // namespace pelmarin
