#pragma once

#include "oriel/core/window_spec.h"

#include <optional>
#include <windows.h>

namespace oriel::win32 {

// DwmSetWindowAttribute's shape, so that tests can see the calls that the title bar makes.
using SetWindowAttribute = HRESULT(WINAPI*)(HWND window, DWORD attribute, LPCVOID value,
                                            DWORD size);

// The attribute that darkens a window's caption: its documented number since Windows 10
// version 20H1, and the number that the versions since 1809 took before.
inline constexpr DWORD dark_caption_attribute = 20;
inline constexpr DWORD early_dark_caption_attribute = 19;

// The theme a window shows: its own setting when it has one, the user's choice for apps
// otherwise.
Theme window_theme(std::optional<Theme> setting, Theme system_theme);

// Asks the desktop window manager to draw the caption of `window` dark or light. A system
// that knows neither attribute number (before Windows 10 version 1809), or a window manager
// that refuses, leaves the caption as it is: the answer says whether it took the request.
bool set_dark_caption(HWND window, Theme theme, SetWindowAttribute set = nullptr);

} // namespace oriel::win32
