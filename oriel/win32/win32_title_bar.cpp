#include "oriel/win32/win32_title_bar.h"

#include <dwmapi.h>

namespace oriel::win32 {

Theme window_theme(std::optional<Theme> setting, Theme system_theme) {
    return setting.value_or(system_theme);
}

bool set_dark_caption(HWND window, Theme theme, SetWindowAttribute set) {
    if (!set)
        set = DwmSetWindowAttribute;
    const BOOL dark = theme == Theme::dark ? TRUE : FALSE;
    const HRESULT answer = set(window, dark_caption_attribute, &dark, sizeof dark);
    if (SUCCEEDED(answer))
        return true;
    // Windows 10 before 20H1 does not know the documented number and answers E_INVALIDARG; it
    // takes the earlier one. Any other refusal would be the same for both numbers.
    if (answer != E_INVALIDARG)
        return false;
    return SUCCEEDED(set(window, early_dark_caption_attribute, &dark, sizeof dark));
}

} // namespace oriel::win32
