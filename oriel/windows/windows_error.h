#pragma once

#include "oriel/core/utf16.h"

#include <string>
#include <windows.h>

namespace oriel::win32 {

// The system's message for an error code, then " (os error N)".
inline std::string system_error_text(DWORD code) {
    wchar_t buffer[512];
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
    std::u16string text(reinterpret_cast<const char16_t*>(buffer), length);
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' '))
        text.pop_back();
    if (text.empty())
        text = u"Unknown error";
    return utf16::to_utf8(text) + " (os error " + std::to_string(code) + ")";
}

} // namespace oriel::win32
