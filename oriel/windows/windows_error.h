#pragma once

#include "oriel/core/utf16.h"

#include <cstdio>
#include <string>
#include <windows.h>

namespace oriel::win32 {

// The system's message for an error code, then " (os error N)".
// The system's words for an error code, or empty when it has none.
inline std::string system_message(DWORD code) {
    wchar_t buffer[512];
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
    std::u16string text(reinterpret_cast<const char16_t*>(buffer), length);
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' '))
        text.pop_back();
    return utf16::to_utf8(text);
}

// The system's message for an error code, then " (os error N)".
inline std::string system_error_text(DWORD code) {
    std::string text = system_message(code);
    if (text.empty())
        text = "Unknown error";
    return text + " (os error " + std::to_string(code) + ")";
}

// A COM result as "0x80004005 (Unspecified error)": the code, which is what a search finds,
// and the system's words for it where it has any.
inline std::string hresult_text(HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    std::string words = system_message(static_cast<DWORD>(result));
    if (!words.empty() && words.back() == '.')
        words.pop_back();
    return words.empty() ? std::string(code) : std::string(code) + " (" + words + ")";
}

} // namespace oriel::win32
