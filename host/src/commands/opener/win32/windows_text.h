#pragma once

#include "commands/opener/win32/shell_api.h"

#include <optional>
#include <string>
#include <string_view>

// Text conversions and path forms that the Windows calls need, as plain functions.
namespace pelmarin::opener::win32 {

// Ill-formed input becomes U+FFFD in both directions.
WideString to_utf16(std::string_view text);
std::string to_utf8(std::u16string_view text);

// `argument` written so that the system's command-line parsing reads it back as exactly one
// argument: as it is when it holds no blank, tab, line break or quote and is not empty,
// otherwise in quotes, with backslashes doubled before a quote and at the end.
WideString quote_argument(std::u16string_view argument);

// The ordinary form of an extended-length path ("\\?\C:\x" gives "C:\x", "\\?\UNC\s\h\x"
// gives "\\s\h\x"), where that form names the same file: short enough, and without elements
// that ordinary paths read differently (".", "..", trailing dots or blanks, reserved device
// names, characters that are not allowed in names). Nothing otherwise.
std::optional<WideString> ordinary_form(std::u16string_view path);

} // namespace pelmarin::opener::win32
