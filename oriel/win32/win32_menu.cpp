#include "oriel/win32/win32_menu.h"

#include "oriel/core/utf16.h"
#include "oriel/windows/windows_error.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace oriel::win32 {

namespace {

// The virtual keys of the named accelerator keys; punctuation as it sits on a US keyboard.
constexpr std::array<std::pair<std::string_view, WORD>, 27> named_keys{{
    {"Enter", VK_RETURN},
    {"Tab", VK_TAB},
    {"Space", VK_SPACE},
    {"Backspace", VK_BACK},
    {"Delete", VK_DELETE},
    {"Escape", VK_ESCAPE},
    {"Insert", VK_INSERT},
    {"Home", VK_HOME},
    {"End", VK_END},
    {"PageUp", VK_PRIOR},
    {"PageDown", VK_NEXT},
    {"Up", VK_UP},
    {"Down", VK_DOWN},
    {"Left", VK_LEFT},
    {"Right", VK_RIGHT},
    // "+" shares its key with "=".
    {"Plus", VK_OEM_PLUS},
    {"Minus", VK_OEM_MINUS},
    {"Equal", VK_OEM_PLUS},
    {"Comma", VK_OEM_COMMA},
    {"Period", VK_OEM_PERIOD},
    {"Slash", VK_OEM_2},
    {"Backslash", VK_OEM_5},
    {"Semicolon", VK_OEM_1},
    {"Quote", VK_OEM_7},
    {"Backquote", VK_OEM_3},
    {"BracketLeft", VK_OEM_4},
    {"BracketRight", VK_OEM_6},
}};

// The largest command id: WM_COMMAND carries it in 16 bits.
constexpr std::size_t max_command = std::numeric_limits<WORD>::max();

std::u16string item_text(const MenuView& view) {
    std::string text;
    text.reserve(view.text.size() + 16);
    for (char c : view.text) {
        if (c == '&')
            text += "&&";
        else if (c == '\t')
            text += ' ';
        else
            text += c;
    }
    if (view.accelerator && view.kind != MenuItemKind::submenu)
        text += "\t" + to_string(*view.accelerator, "Win");
    return utf16::from_utf8(text);
}

// The icon at the size of a small icon, as 32-bit premultiplied BGRA in a top-down DIB
// section, which menus draw with its alpha. Each target pixel averages the source pixels it
// covers (premultiplied, so that transparent pixels lend no colour).
BitmapHandle icon_bitmap(const MenuIcon& icon) {
    if (icon.width == 0 || icon.height == 0 ||
        icon.rgba.size() != std::size_t(icon.width) * icon.height * 4)
        return nullptr;
    const int side = std::max(GetSystemMetrics(SM_CXSMICON), 1);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = side;
    info.bmiHeader.biHeight = -side;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    BitmapHandle bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits)
        return nullptr;
    auto* out = static_cast<std::uint8_t*>(bits);
    const std::uint32_t width = icon.width;
    const std::uint32_t height = icon.height;
    for (int y = 0; y < side; ++y) {
        const std::uint32_t top = std::uint32_t(y) * height / side;
        const std::uint32_t bottom = std::max(top + 1, std::uint32_t(y + 1) * height / side);
        for (int x = 0; x < side; ++x) {
            const std::uint32_t left = std::uint32_t(x) * width / side;
            const std::uint32_t right = std::max(left + 1, std::uint32_t(x + 1) * width / side);
            std::uint64_t sum[4] = {0, 0, 0, 0};
            for (std::uint32_t sy = top; sy < bottom; ++sy) {
                for (std::uint32_t sx = left; sx < right; ++sx) {
                    const std::uint8_t* p = &icon.rgba[(std::size_t(sy) * width + sx) * 4];
                    sum[0] += std::uint32_t(p[2]) * p[3];
                    sum[1] += std::uint32_t(p[1]) * p[3];
                    sum[2] += std::uint32_t(p[0]) * p[3];
                    sum[3] += p[3];
                }
            }
            const std::uint64_t count = std::uint64_t(bottom - top) * (right - left);
            std::uint8_t* q = &out[(std::size_t(y) * side + x) * 4];
            for (int c = 0; c < 3; ++c)
                q[c] = static_cast<std::uint8_t>((sum[c] / 255 + count / 2) / count);
            q[3] = static_cast<std::uint8_t>((sum[3] + count / 2) / count);
        }
    }
    return bitmap;
}

} // namespace

WORD virtual_key(const std::string& key) {
    if (key.size() == 1 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9')))
        return static_cast<WORD>(key[0]);
    if (key.size() >= 2 && key[0] == 'F') {
        int number = 0;
        for (std::size_t i = 1; i < key.size(); ++i) {
            if (key[i] < '0' || key[i] > '9')
                return 0;
            number = number * 10 + (key[i] - '0');
        }
        return number >= 1 && number <= 24 ? static_cast<WORD>(VK_F1 + number - 1) : 0;
    }
    for (const auto& [name, code] : named_keys) {
        if (name == key)
            return code;
    }
    return 0;
}

class Win32Menu::Builder {
  public:
    explicit Builder(Win32Menu& menu) : menu_(menu) {}

    Expected<void> fill(HMENU target, const std::vector<MenuView>& items) {
        for (const MenuView& view : items) {
            if (auto added = add(target, view); !added)
                return added;
        }
        return {};
    }

  private:
    Expected<void> add(HMENU target, const MenuView& view) {
        if (view.predefined == PredefinedItem::separator) {
            if (!AppendMenuW(target, MF_SEPARATOR, 0, nullptr))
                return failure("cannot add a menu separator");
            return {};
        }
        const std::u16string text = item_text(view);
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_STRING | MIIM_STATE | MIIM_FTYPE;
        item.fType = MFT_STRING;
        item.dwTypeData = const_cast<wchar_t*>(reinterpret_cast<const wchar_t*>(text.c_str()));
        item.fState = (view.enabled ? MFS_ENABLED : MFS_DISABLED) |
                      (view.kind == MenuItemKind::check && view.checked ? MFS_CHECKED : 0);

        MenuHandle submenu;
        if (view.kind == MenuItemKind::submenu) {
            submenu.reset(CreatePopupMenu());
            if (!submenu)
                return failure("cannot create a submenu");
            if (auto filled = fill(submenu.get(), view.items); !filled)
                return filled;
            item.fMask |= MIIM_SUBMENU;
            item.hSubMenu = submenu.get();
        } else {
            if (menu_.choices_.size() >= max_command)
                return fail("a menu holds at most " + std::to_string(max_command) + " items");
            menu_.choices_.push_back(MenuChoice{view.id, view.predefined, view.about,
                                                view.kind == MenuItemKind::check,
                                                view.kind == MenuItemKind::check && !view.checked});
            item.fMask |= MIIM_ID;
            item.wID = static_cast<UINT>(menu_.choices_.size());
            if (view.accelerator && view.enabled)
                bind(*view.accelerator, static_cast<WORD>(item.wID));
        }
        if (view.kind == MenuItemKind::icon && view.icon) {
            if (BitmapHandle bitmap = icon_bitmap(*view.icon)) {
                item.fMask |= MIIM_BITMAP;
                item.hbmpItem = bitmap.get();
                menu_.bitmaps_.push_back(std::move(bitmap));
            }
        }
        if (!InsertMenuItemW(target, GetMenuItemCount(target), TRUE, &item))
            return failure("cannot add the menu item `" + view.id + "`");
        // The parent menu owns the submenu from here on.
        (void)submenu.release();
        return {};
    }

    void bind(const Accelerator& accelerator, WORD command) {
        const WORD key = virtual_key(accelerator.key);
        if (!key || accelerator.super)
            return;
        BYTE flags = FVIRTKEY;
        if (accelerator.control)
            flags |= FCONTROL;
        if (accelerator.shift)
            flags |= FSHIFT;
        if (accelerator.alt)
            flags |= FALT;
        menu_.accelerators_.push_back(ACCEL{flags, key, command});
    }

    static Unexpected<Error> failure(const std::string& what) {
        return fail(what + ": " + system_error_text(GetLastError()));
    }

    Win32Menu& menu_;
};

Expected<Win32Menu> Win32Menu::build(const MenuView& menu, MenuKind kind) {
    Win32Menu built;
    built.menu_.reset(kind == MenuKind::bar ? CreateMenu() : CreatePopupMenu());
    if (!built.menu_)
        return fail("cannot create a menu: " + system_error_text(GetLastError()));
    if (auto filled = Builder(built).fill(built.menu_.get(), menu.items); !filled)
        return fail(filled.error().message);
    return built;
}

const MenuChoice* Win32Menu::choice(UINT command) const {
    if (command == 0 || command > choices_.size())
        return nullptr;
    return &choices_[command - 1];
}

void Win32Menu::set_checked(UINT command, bool checked) {
    if (command == 0 || command > choices_.size() || !choices_[command - 1].checkable)
        return;
    choices_[command - 1].checked = !checked;
    CheckMenuItem(menu_.get(), command, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

Expected<std::optional<MenuChoice>> show_popup(const MenuView& menu, HWND owner, POINT screen) {
    auto popup = Win32Menu::build(menu, MenuKind::popup);
    if (!popup)
        return fail(popup.error().message);
    // A menu whose owner is not in the foreground does not close when the user clicks
    // elsewhere; a notification icon's hidden window is never there by itself.
    SetForegroundWindow(owner);
    UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_TOPALIGN;
    flags |= GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    const auto command = static_cast<UINT>(
        TrackPopupMenuEx(popup->handle(), flags, screen.x, screen.y, owner, nullptr));
    // Ends the menu's modal loop properly when the owner was not in the foreground before.
    PostMessageW(owner, WM_NULL, 0, 0);
    const MenuChoice* chosen = popup->choice(command);
    if (!chosen)
        return std::optional<MenuChoice>{};
    return std::optional<MenuChoice>{*chosen};
}

} // namespace oriel::win32
