#include "oriel/modules/menu/menu_items.h"

#include <array>
#include <utility>

namespace oriel::modules::menus {

namespace {

constexpr std::array<std::pair<std::string_view, MenuItemKind>, 6> kind_names{{
    {"Menu", MenuItemKind::menu},
    {"Submenu", MenuItemKind::submenu},
    {"MenuItem", MenuItemKind::normal},
    {"Check", MenuItemKind::check},
    {"Icon", MenuItemKind::icon},
    {"Predefined", MenuItemKind::predefined},
}};

struct PredefinedName {
    std::string_view name;
    PredefinedItem item;
    std::string_view text;
    std::string_view accelerator;
};

constexpr std::array<PredefinedName, 14> predefined_names{{
    {"Separator", PredefinedItem::separator, "", ""},
    {"Copy", PredefinedItem::copy, "Copy", "Ctrl+C"},
    {"Cut", PredefinedItem::cut, "Cut", "Ctrl+X"},
    {"Paste", PredefinedItem::paste, "Paste", "Ctrl+V"},
    {"SelectAll", PredefinedItem::select_all, "Select All", "Ctrl+A"},
    {"Undo", PredefinedItem::undo, "Undo", "Ctrl+Z"},
    {"Redo", PredefinedItem::redo, "Redo", "Ctrl+Shift+Z"},
    {"Minimize", PredefinedItem::minimize, "Minimize", ""},
    {"Maximize", PredefinedItem::maximize, "Maximize", ""},
    {"Fullscreen", PredefinedItem::fullscreen, "Toggle Full Screen", "F11"},
    {"Hide", PredefinedItem::hide, "Hide", ""},
    {"CloseWindow", PredefinedItem::close_window, "Close Window", "Ctrl+W"},
    {"Quit", PredefinedItem::quit, "Quit", "Ctrl+Q"},
    {"About", PredefinedItem::about, "About", ""},
}};

const PredefinedName* predefined_entry(PredefinedItem item) {
    for (const PredefinedName& entry : predefined_names) {
        if (entry.item == item)
            return &entry;
    }
    return nullptr;
}

Expected<PredefinedChoice> unknown_predefined(const Json& value) {
    return fail("unknown predefined menu item " +
                value.dump(-1, ' ', false, Json::error_handler_t::replace) +
                "; expected one of Separator, Copy, Cut, Paste, SelectAll, Undo, Redo, "
                "Minimize, Maximize, Fullscreen, Hide, CloseWindow, Quit, About");
}

Expected<AboutInfo> about_info(const Json& value) {
    AboutInfo about;
    if (value.is_null())
        return about;
    if (!value.is_object())
        return fail("the About item's metadata must be an object");
    for (auto [member, target] :
         {std::pair{"name", &about.name}, std::pair{"version", &about.version},
          std::pair{"comments", &about.comments}}) {
        const auto found = value.find(member);
        if (found == value.end() || found->is_null())
            continue;
        if (!found->is_string())
            return fail(std::string("the About item's `") + member + "` must be a string");
        *target = found->get<std::string>();
    }
    return about;
}

} // namespace

Expected<MenuItemKind> parse_kind(std::string_view name) {
    for (const auto& [text, kind] : kind_names) {
        if (text == name)
            return kind;
    }
    return fail("unknown menu item kind \"" + std::string(name) +
                "\"; expected Menu, Submenu, MenuItem, Check, Icon or Predefined");
}

std::string_view kind_name(MenuItemKind kind) {
    for (const auto& [text, k] : kind_names) {
        if (k == kind)
            return text;
    }
    return "MenuItem";
}

Expected<PredefinedChoice> parse_predefined(const Json& value) {
    if (value.is_object() && value.size() == 1 && value.contains("About")) {
        auto about = about_info(value["About"]);
        if (!about)
            return Unexpected<Error>{about.error()};
        return PredefinedChoice{PredefinedItem::about, std::move(*about)};
    }
    if (!value.is_string())
        return unknown_predefined(value);
    const std::string name = value.get<std::string>();
    for (const PredefinedName& entry : predefined_names) {
        if (entry.name == name)
            return PredefinedChoice{entry.item, std::nullopt};
    }
    return unknown_predefined(value);
}

std::string default_text(PredefinedItem item, std::string_view app_name) {
    const PredefinedName* entry = predefined_entry(item);
    if (!entry)
        return {};
    if (item == PredefinedItem::about && !app_name.empty())
        return "About " + std::string(app_name);
    if (item == PredefinedItem::hide && !app_name.empty())
        return "Hide " + std::string(app_name);
    if (item == PredefinedItem::quit && !app_name.empty())
        return "Quit " + std::string(app_name);
    return std::string(entry->text);
}

std::optional<Accelerator> default_accelerator(PredefinedItem item) {
    const PredefinedName* entry = predefined_entry(item);
    if (!entry || entry->accelerator.empty())
        return std::nullopt;
    auto parsed = parse_accelerator(entry->accelerator);
    return parsed ? std::optional<Accelerator>(*parsed) : std::nullopt;
}

bool contains(const MenuItem& tree, const MenuItem& item) {
    if (&tree == &item)
        return true;
    for (const auto& child : tree.items) {
        if (contains(*child, item))
            return true;
    }
    return false;
}

std::shared_ptr<MenuItem> find_by_id(const MenuItem& tree, std::string_view id) {
    for (const auto& child : tree.items) {
        if (child->id == id)
            return child;
        if (auto found = find_by_id(*child, id))
            return found;
    }
    return nullptr;
}

void set_checked_by_id(MenuItem& tree, std::string_view id, bool checked) {
    for (const auto& child : tree.items) {
        if (child->kind == MenuItemKind::check && child->id == id)
            child->checked = checked;
        set_checked_by_id(*child, id, checked);
    }
}

Expected<void> insert_items(MenuItem& menu, const std::vector<std::shared_ptr<MenuItem>>& items,
                            std::optional<std::size_t> position) {
    const std::size_t at = position.value_or(menu.items.size());
    if (at > menu.items.size())
        return fail("position " + std::to_string(at) + " is past the end of a menu of " +
                    std::to_string(menu.items.size()) + " items");
    for (const auto& item : items) {
        if (item->kind == MenuItemKind::menu)
            return fail("a menu cannot be an item of another menu; use a submenu");
        if (contains(*item, menu))
            return fail("a submenu cannot be placed inside itself");
    }
    menu.items.insert(menu.items.begin() + static_cast<std::ptrdiff_t>(at), items.begin(),
                      items.end());
    return {};
}

MenuView view_of(const MenuItem& item) {
    MenuView view;
    static_cast<MenuItemSettings&>(view) = item;
    view.items.reserve(item.items.size());
    for (const auto& child : item.items)
        view.items.push_back(view_of(*child));
    return view;
}

Json describe(const MenuItem& item) {
    return {{"rid", item.rid}, {"id", item.id}, {"kind", kind_name(item.kind)}};
}

std::shared_ptr<MenuItem> default_menu_bar(std::string_view app_name, std::string_view version) {
    const auto predefined = [&](PredefinedItem which) {
        auto item = std::make_shared<MenuItem>();
        item->kind = MenuItemKind::predefined;
        item->predefined = which;
        item->text = default_text(which, app_name);
        item->accelerator = default_accelerator(which);
        if (which == PredefinedItem::about)
            item->about = {std::string(app_name), std::string(version), {}};
        return item;
    };
    const auto submenu = [](std::string text, std::vector<std::shared_ptr<MenuItem>> items) {
        auto menu = std::make_shared<MenuItem>();
        menu->kind = MenuItemKind::submenu;
        menu->text = std::move(text);
        menu->items = std::move(items);
        return menu;
    };
    using P = PredefinedItem;
    auto bar = std::make_shared<MenuItem>();
    bar->kind = MenuItemKind::menu;
    bar->items = {
        submenu(app_name.empty() ? "App" : std::string(app_name),
                {predefined(P::about), predefined(P::separator), predefined(P::hide),
                 predefined(P::separator), predefined(P::quit)}),
        submenu("Edit", {predefined(P::undo), predefined(P::redo), predefined(P::separator),
                         predefined(P::cut), predefined(P::copy), predefined(P::paste),
                         predefined(P::select_all)}),
        submenu("Window", {predefined(P::minimize), predefined(P::maximize),
                           predefined(P::separator), predefined(P::close_window)}),
    };
    return bar;
}

} // namespace oriel::modules::menus
