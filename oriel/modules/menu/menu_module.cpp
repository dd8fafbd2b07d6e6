#include "oriel/modules/menu/menu_module.h"

#include "oriel/core/app_descriptor.h"
#include "oriel/core/window_control.h"
#include "oriel/modules/argument_values.h"
#include "oriel/modules/command_table.h"
#include "oriel/modules/image/image_module.h"
#include "oriel/modules/menu/menu_changes.h"
#include "oriel/modules/menu/menu_items.h"

#include <algorithm>
#include <limits>
#include <map>
#include <vector>

namespace oriel::modules {

namespace {

using menus::MenuItem;
using Item = std::shared_ptr<MenuItem>;

const Json* body_member(const CommandContext& c, std::string_view key) {
    const Json* body = std::get_if<Json>(&c.call.request.body);
    return body ? given_member(*body, key) : nullptr;
}

Expected<std::string> string_option(const Json& options, std::string_view key,
                                    std::string fallback) {
    const Json* value = given_member(options, key);
    if (!value)
        return fallback;
    if (!value->is_string())
        return fail("menu item option `" + std::string(key) + "` must be a string");
    return value->get<std::string>();
}

Expected<bool> bool_option(const Json& options, std::string_view key, bool fallback) {
    const Json* value = given_member(options, key);
    if (!value)
        return fallback;
    if (!value->is_boolean())
        return fail("menu item option `" + std::string(key) + "` must be a boolean");
    return value->get<bool>();
}

constexpr std::uint32_t max_icon_side = 1024;

// A whole number from 0 up, however the JSON reader stored it.
std::optional<std::uint64_t> whole_number(const Json& value) {
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::nullopt;
}

Expected<MenuIcon> icon_text() {
    return fail("an icon must be an image's resource id, or {width, height, rgba} with width * "
                "height * 4 bytes of RGBA, and at most 1024 pixels a side");
}

// An icon as an image of the image module, by resource id, or as {width, height, rgba}
// where rgba holds width * height * 4 numbers from 0 to 255.
Expected<MenuIcon> parse_icon(const Json& value, const ResourceTable& table,
                              const ResourceOwner& window) {
    const auto text = icon_text;
    if (const auto number = whole_number(value)) {
        const std::uint64_t rid = *number;
        auto image = rid <= std::numeric_limits<std::uint32_t>::max()
                         ? table.find_as<ImageResource>(window, static_cast<std::uint32_t>(rid))
                         : nullptr;
        if (!image)
            return fail("resource id " + std::to_string(rid) + " is not an image");
        const DecodedImage& decoded = image->image();
        if (decoded.width == 0 || decoded.height == 0 || decoded.width > max_icon_side ||
            decoded.height > max_icon_side)
            return text();
        return MenuIcon{decoded.rgba, decoded.width, decoded.height};
    }
    if (!value.is_object())
        return text();
    const auto width = value.find("width");
    const auto height = value.find("height");
    const auto rgba = value.find("rgba");
    if (width == value.end() || height == value.end() || rgba == value.end() ||
        !whole_number(*width) || !whole_number(*height))
        return text();
    MenuIcon icon;
    const std::uint64_t w = *whole_number(*width);
    const std::uint64_t h = *whole_number(*height);
    if (w == 0 || h == 0 || w > max_icon_side || h > max_icon_side)
        return text();
    icon.width = static_cast<std::uint32_t>(w);
    icon.height = static_cast<std::uint32_t>(h);
    if (rgba->is_binary()) {
        icon.rgba.assign(rgba->get_binary().begin(), rgba->get_binary().end());
    } else if (rgba->is_array()) {
        icon.rgba.reserve(rgba->size());
        for (const Json& byte : *rgba) {
            const auto number = whole_number(byte);
            if (!number || *number > 255)
                return text();
            icon.rgba.push_back(static_cast<std::uint8_t>(*number));
        }
    } else {
        return text();
    }
    if (icon.rgba.size() != w * h * 4)
        return text();
    return icon;
}

class MenuModule final : public Module {
  public:
    MenuModule(std::shared_ptr<ResourceTable> table, std::shared_ptr<menus::MenuChanges> changes)
        : table_(std::move(table)), changes_(std::move(changes)) {
        subscription_ = changes_->subscribe([this] {
            if (app_)
                refresh(*app_);
        });
    }
    ~MenuModule() override { changes_->unsubscribe(subscription_); }

    std::string_view name() const override { return "menu"; }
    std::string_view page_script() const override { return menu_page_script; }

    void setup(AppHandle& app) override { app_ = &app; }

    bool handle(AppHandle& app, const CommandCall& call, Resolver resolver) override {
        app_ = &app;
        return dispatch(commands_, app, call, resolver);
    }

    bool window_event(AppHandle& app, const WindowEvent& event) override {
        if (event.kind == WindowEvent::Kind::destroyed) {
            window_menus_.erase(event.window_label);
            shown_.erase(event.window_label);
            popups_.erase(event.window_label);
        } else if (event.kind == WindowEvent::Kind::menu_activated) {
            // The native check item shows its new state already; the tree follows it, and
            // so does the record of what is shown, so that the bar is not built again.
            for (const Item& root : roots_of(event.window_label))
                menus::set_checked_by_id(*root, event.item_id, event.checked);
            if (const Item bar = bar_of(event.window_label))
                shown_[event.window_label] = menus::view_of(*bar);
            app_ = &app;
            // A tray icon's menu, or another window's bar, may hold the same item.
            changes_->notify();
        }
        return false;
    }

  private:
    std::vector<Item> roots_of(const std::string& window) const {
        std::vector<Item> roots;
        if (Item bar = bar_of(window))
            roots.push_back(bar);
        if (auto popup = popups_.find(window); popup != popups_.end())
            roots.push_back(popup->second);
        return roots;
    }

    Item bar_of(const std::string& window) const {
        auto found = window_menus_.find(window);
        if (found != window_menus_.end())
            return found->second;
        return app_menu_;
    }

    // Shows each window's bar again where it differs from what the window shows.
    void refresh(AppHandle& app) {
        for (Window* window : app.windows()) {
            WindowControl* control = window->control();
            const std::string label(window->label());
            const Item bar = bar_of(label);
            if (!control || !bar)
                continue;
            MenuView view = menus::view_of(*bar);
            auto shown = shown_.find(label);
            if (shown != shown_.end() && shown->second == view)
                continue;
            control->set_menu_bar(view);
            shown_[label] = std::move(view);
        }
    }

    Item register_item(const CommandContext& c, Item item) {
        item->rid = table_->add(document_of(c.call.request), item);
        if (item->id.empty())
            item->id = std::to_string(item->rid);
        return item;
    }

    Expected<Item> item_of(const CommandContext& c, std::uint32_t rid) const {
        Item item = table_->find_as<MenuItem>(document_of(c.call.request), rid);
        if (!item)
            return fail(resource_not_found(rid));
        return item;
    }

    Expected<Item> target(const CommandContext& c) const {
        auto rid = required_u32(c.arguments, "rid");
        if (!rid)
            return fail(rid.error());
        return item_of(c, *rid);
    }

    Expected<Item> container(const CommandContext& c) const {
        auto item = target(c);
        if (item && !(*item)->is_container())
            return fail("resource id " + std::to_string((*item)->rid) + " is a " +
                        std::string(menus::kind_name((*item)->kind)) + ", not a menu or submenu");
        return item;
    }

    // The target, if its kind is one of `kinds`; `what` names what the command reads.
    Expected<Item> target_of_kind(const CommandContext& c, const std::vector<MenuItemKind>& kinds,
                                  std::string_view what) const {
        auto item = target(c);
        if (!item)
            return item;
        for (MenuItemKind kind : kinds) {
            if ((*item)->kind == kind)
                return item;
        }
        return fail("resource id " + std::to_string((*item)->rid) + " is a " +
                    std::string(menus::kind_name((*item)->kind)) + ", which has no " +
                    std::string(what));
    }

    Expected<std::vector<Item>> items_argument(const CommandContext& c, const Json* value) const {
        std::vector<Item> items;
        if (!value)
            return items;
        const auto one = [&](const Json& entry) -> Expected<void> {
            // [rid, kind] as the page's classes send them, or a bare rid.
            const Json& rid = entry.is_array() && !entry.empty() ? entry[0] : entry;
            const auto number = whole_number(rid);
            if (!number || *number > std::numeric_limits<std::uint32_t>::max())
                return fail("menu items must be given by resource id");
            auto item = item_of(c, static_cast<std::uint32_t>(*number));
            if (!item)
                return Unexpected<Error>{item.error()};
            items.push_back(*item);
            return {};
        };
        if (value->is_array() && !(value->size() == 2 && (*value)[1].is_string())) {
            for (const Json& entry : *value) {
                if (auto added = one(entry); !added)
                    return Unexpected<Error>{added.error()};
            }
        } else if (auto added = one(*value); !added) {
            return Unexpected<Error>{added.error()};
        }
        return items;
    }

    CommandResult create(CommandContext& c) {
        auto kind_text = c.arguments.required_string("kind");
        if (!kind_text)
            return fail(kind_text.error());
        auto kind = menus::parse_kind(*kind_text);
        if (!kind)
            return Unexpected<Error>{kind.error()};
        const Json* given = body_member(c, "options");
        const Json options = given ? *given : Json::object();
        if (!options.is_object())
            return fail("menu item options must be an object");

        auto item = std::make_shared<MenuItem>();
        item->kind = *kind;
        const std::string app_name = c.app.descriptor().identity.product_name;
        if (*kind == MenuItemKind::predefined) {
            const Json* which = given_member(options, "item");
            if (!which)
                return fail("a predefined menu item needs `item`");
            auto choice = menus::parse_predefined(*which);
            if (!choice)
                return Unexpected<Error>{choice.error()};
            item->predefined = choice->item;
            item->text = menus::default_text(choice->item, app_name);
            item->accelerator = menus::default_accelerator(choice->item);
            if (choice->item == PredefinedItem::about) {
                item->about = choice->about.value_or(AboutInfo{});
                if (item->about.name.empty())
                    item->about.name = app_name;
                if (item->about.version.empty())
                    item->about.version = c.app.descriptor().identity.version;
            }
        }
        auto id = string_option(options, "id", "");
        auto text = string_option(options, "text", item->text);
        auto enabled = bool_option(options, "enabled", true);
        auto checked = bool_option(options, "checked", false);
        if (!id)
            return Unexpected<Error>{id.error()};
        if (!text)
            return Unexpected<Error>{text.error()};
        if (!enabled)
            return Unexpected<Error>{enabled.error()};
        if (!checked)
            return Unexpected<Error>{checked.error()};
        item->id = *id;
        item->text = *text;
        item->enabled = *enabled;
        item->checked = *kind == MenuItemKind::check && *checked;
        if (const Json* accelerator = given_member(options, "accelerator")) {
            if (!accelerator->is_string())
                return fail("menu item option `accelerator` must be a string");
            auto parsed = parse_accelerator(accelerator->get<std::string>());
            if (!parsed)
                return Unexpected<Error>{parsed.error()};
            item->accelerator = *parsed;
        }
        if (const Json* icon = given_member(options, "icon")) {
            auto parsed = parse_icon(*icon, *table_, document_of(c.call.request));
            if (!parsed)
                return Unexpected<Error>{parsed.error()};
            item->icon = std::move(*parsed);
        }
        if (item->is_container()) {
            auto items = items_argument(c, given_member(options, "items"));
            if (!items)
                return Unexpected<Error>{items.error()};
            if (auto inserted = menus::insert_items(*item, *items, std::nullopt); !inserted)
                return Unexpected<Error>{inserted.error()};
        }
        register_item(c, item);
        return Json::array({item->rid, item->id});
    }

    CommandResult add_items(CommandContext& c, std::optional<std::size_t> position) {
        auto menu = container(c);
        if (!menu)
            return Unexpected<Error>{menu.error()};
        auto items = items_argument(c, body_member(c, "items"));
        if (!items)
            return Unexpected<Error>{items.error()};
        if (auto inserted = menus::insert_items(**menu, *items, position); !inserted)
            return Unexpected<Error>{inserted.error()};
        changes_->notify();
        return Json(nullptr);
    }

    void register_tree(const CommandContext& c, const Item& item) {
        register_item(c, item);
        for (const Item& child : item->items)
            register_tree(c, child);
    }

    // A command that changes the target item and shows the change.
    template <class Change>
    CommandEntry setter(std::string_view name, std::vector<MenuItemKind> kinds,
                        std::string_view what, Change change) {
        return {name, [this, kinds, what, change](CommandContext& c) -> CommandResult {
                    auto item = target_of_kind(c, kinds, what);
                    if (!item)
                        return Unexpected<Error>{item.error()};
                    if (auto changed = change(c, **item); !changed)
                        return Unexpected<Error>{changed.error()};
                    changes_->notify();
                    return Json(nullptr);
                }};
    }

    Expected<WindowControl*> window_control(const CommandContext& c, std::string_view key) {
        const Json* label = body_member(c, key);
        if (label && !label->is_string())
            return fail("`" + std::string(key) + "` must be a window label");
        const std::string wanted = label ? label->get<std::string>() : c.call.request.window_label;
        for (Window* window : c.app.windows()) {
            if (window->label() == wanted) {
                if (WindowControl* control = window->control())
                    return control;
                return fail("the window cannot show menus on this platform");
            }
        }
        return fail("window not found");
    }

    std::vector<CommandEntry> commands() {
        using K = MenuItemKind;
        const std::vector<K> titled{K::submenu, K::normal, K::check, K::icon, K::predefined};
        return {
            {"new", [this](CommandContext& c) { return create(c); }},
            {"append", [this](CommandContext& c) { return add_items(c, std::nullopt); }},
            {"prepend", [this](CommandContext& c) { return add_items(c, 0); }},
            {"insert",
             [this](CommandContext& c) -> CommandResult {
                 auto position = required_u32(c.arguments, "position");
                 if (!position)
                     return fail(position.error());
                 return add_items(c, *position);
             }},
            {"remove",
             [this](CommandContext& c) -> CommandResult {
                 auto menu = container(c);
                 if (!menu)
                     return Unexpected<Error>{menu.error()};
                 auto items = items_argument(c, body_member(c, "item"));
                 if (!items)
                     return Unexpected<Error>{items.error()};
                 for (const Item& item : *items) {
                     auto& list = (*menu)->items;
                     auto found = std::find(list.begin(), list.end(), item);
                     if (found == list.end())
                         return fail("resource id " + std::to_string(item->rid) +
                                     " is not an item of this menu");
                     list.erase(found);
                 }
                 changes_->notify();
                 return Json(nullptr);
             }},
            {"remove_at",
             [this](CommandContext& c) -> CommandResult {
                 auto menu = container(c);
                 if (!menu)
                     return Unexpected<Error>{menu.error()};
                 auto position = required_u32(c.arguments, "position");
                 if (!position)
                     return fail(position.error());
                 auto& list = (*menu)->items;
                 if (*position >= list.size())
                     return Json(nullptr);
                 const Item removed = list[*position];
                 list.erase(list.begin() + *position);
                 changes_->notify();
                 return menus::describe(*removed);
             }},
            {"items",
             [this](CommandContext& c) -> CommandResult {
                 auto menu = container(c);
                 if (!menu)
                     return Unexpected<Error>{menu.error()};
                 Json list = Json::array();
                 for (const Item& item : (*menu)->items)
                     list.push_back(menus::describe(*item));
                 return list;
             }},
            {"get",
             [this](CommandContext& c) -> CommandResult {
                 auto menu = container(c);
                 if (!menu)
                     return Unexpected<Error>{menu.error()};
                 auto id = c.arguments.required_string("id");
                 if (!id)
                     return fail(id.error());
                 const Item found = menus::find_by_id(**menu, *id);
                 return found ? menus::describe(*found) : Json(nullptr);
             }},
            {"popup",
             [this](CommandContext& c) -> CommandResult {
                 auto menu = container(c);
                 if (!menu)
                     return Unexpected<Error>{menu.error()};
                 auto control = window_control(c, "window");
                 if (!control)
                     return Unexpected<Error>{control.error()};
                 std::optional<PhysicalPosition> at;
                 if (const Json* position = body_member(c, "at")) {
                     const auto x = position->is_object() ? position->find("x") : position->end();
                     const auto y = position->is_object() ? position->find("y") : position->end();
                     if (!position->is_object() || x == position->end() || y == position->end() ||
                         !x->is_number() || !y->is_number())
                         return fail("`at` must be {x, y}");
                     at = PhysicalPosition{static_cast<std::int32_t>(x->get<double>()),
                                           static_cast<std::int32_t>(y->get<double>())};
                 }
                 const Json* label = body_member(c, "window");
                 popups_[label && label->is_string() ? label->get<std::string>()
                                                     : c.call.request.window_label] = *menu;
                 (*control)->popup_menu(menus::view_of(**menu), at);
                 return Json(nullptr);
             }},
            {"create_default",
             [this](CommandContext& c) -> CommandResult {
                 const Identity& identity = c.app.descriptor().identity;
                 Item bar = menus::default_menu_bar(identity.product_name, identity.version);
                 register_tree(c, bar);
                 return Json::array({bar->rid, bar->id});
             }},
            {"set_as_window_menu",
             [this](CommandContext& c) -> CommandResult {
                 auto menu = target_of_kind(c, {K::menu}, "place as a menu bar");
                 if (!menu)
                     return Unexpected<Error>{menu.error()};
                 auto control = window_control(c, "window");
                 if (!control)
                     return Unexpected<Error>{control.error()};
                 const Json* label = body_member(c, "window");
                 window_menus_[label ? label->get<std::string>() : c.call.request.window_label] =
                     *menu;
                 changes_->notify();
                 return Json(nullptr);
             }},
            {"set_as_app_menu",
             [this](CommandContext& c) -> CommandResult {
                 auto menu = target_of_kind(c, {K::menu}, "place as a menu bar");
                 if (!menu)
                     return Unexpected<Error>{menu.error()};
                 app_menu_ = *menu;
                 window_menus_.clear();
                 changes_->notify();
                 return Json(nullptr);
             }},
            // These place a submenu in the macOS application menu; elsewhere they do nothing.
            {"set_as_help_menu_for_nsapp",
             [](CommandContext&) -> CommandResult { return Json(nullptr); }},
            {"set_as_windows_menu_for_nsapp",
             [](CommandContext&) -> CommandResult { return Json(nullptr); }},
            {"text",
             [this, titled](CommandContext& c) -> CommandResult {
                 auto item = target_of_kind(c, titled, "text");
                 if (!item)
                     return Unexpected<Error>{item.error()};
                 return Json((*item)->text);
             }},
            {"is_enabled",
             [this, titled](CommandContext& c) -> CommandResult {
                 auto item = target_of_kind(c, titled, "enabled state");
                 if (!item)
                     return Unexpected<Error>{item.error()};
                 return Json((*item)->enabled);
             }},
            {"is_checked",
             [this](CommandContext& c) -> CommandResult {
                 auto item = target_of_kind(c, {K::check}, "checked state");
                 if (!item)
                     return Unexpected<Error>{item.error()};
                 return Json((*item)->checked);
             }},
            setter("set_text", titled, "text",
                   [](CommandContext& c, MenuItem& item) -> Expected<void> {
                       auto text = c.arguments.required_string("text");
                       if (!text)
                           return fail(text.error());
                       item.text = *text;
                       return {};
                   }),
            setter("set_enabled", titled, "enabled state",
                   [](CommandContext& c, MenuItem& item) -> Expected<void> {
                       const Json* value = body_member(c, "enabled");
                       if (!value || !value->is_boolean())
                           return fail("`enabled` must be a boolean");
                       item.enabled = value->get<bool>();
                       return {};
                   }),
            setter("set_checked", {K::check}, "checked state",
                   [](CommandContext& c, MenuItem& item) -> Expected<void> {
                       const Json* value = body_member(c, "checked");
                       if (!value || !value->is_boolean())
                           return fail("`checked` must be a boolean");
                       item.checked = value->get<bool>();
                       return {};
                   }),
            setter("set_accelerator", {K::normal, K::check, K::icon, K::predefined}, "accelerator",
                   [](CommandContext& c, MenuItem& item) -> Expected<void> {
                       const Json* value = body_member(c, "accelerator");
                       if (!value) {
                           item.accelerator.reset();
                           return {};
                       }
                       if (!value->is_string())
                           return fail("`accelerator` must be a string or null");
                       auto parsed = parse_accelerator(value->get<std::string>());
                       if (!parsed)
                           return Unexpected<Error>{parsed.error()};
                       item.accelerator = *parsed;
                       return {};
                   }),
            setter("set_icon", {K::icon}, "icon",
                   [this](CommandContext& c, MenuItem& item) -> Expected<void> {
                       const Json* value = body_member(c, "icon");
                       if (!value) {
                           item.icon.reset();
                           return {};
                       }
                       auto parsed = parse_icon(*value, *table_, document_of(c.call.request));
                       if (!parsed)
                           return Unexpected<Error>{parsed.error()};
                       item.icon = std::move(*parsed);
                       return {};
                   }),
        };
    }

    std::shared_ptr<ResourceTable> table_;
    std::shared_ptr<menus::MenuChanges> changes_;
    std::size_t subscription_ = 0;
    AppHandle* app_ = nullptr;
    std::map<std::string, Item, std::less<>> window_menus_;
    Item app_menu_;
    std::map<std::string, Item, std::less<>> popups_;
    // What each window's bar shows now.
    std::map<std::string, MenuView, std::less<>> shown_;
    std::vector<CommandEntry> commands_ = commands();
};

} // namespace

Expected<MenuIcon> parse_menu_icon(const Json& value, const ResourceTable& table,
                                   const ResourceOwner& window) {
    return parse_icon(value, table, window);
}

std::unique_ptr<Module> make_menu_module(std::shared_ptr<ResourceTable> table,
                                         std::shared_ptr<menus::MenuChanges> changes) {
    return std::make_unique<MenuModule>(std::move(table), std::move(changes));
}

} // namespace oriel::modules
