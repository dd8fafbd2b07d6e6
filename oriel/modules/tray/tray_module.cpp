#include "oriel/modules/tray/tray_module.h"

#include "oriel/modules/argument_values.h"
#include "oriel/modules/command_table.h"
#include "oriel/modules/event/event_module.h"
#include "oriel/modules/menu/menu_changes.h"
#include "oriel/modules/menu/menu_items.h"
#include "oriel/modules/menu/menu_module.h"

#include <algorithm>
#include <limits>
#include <map>
#include <vector>

namespace oriel::modules {

namespace {

using menus::MenuItem;

// One tray icon that a page holds; the icon leaves the tray when the last holder lets go.
class TrayResource final : public Resource {
  public:
    std::string id;
    std::uint32_t rid = 0;
    std::string window;
    std::shared_ptr<MenuItem> menu;
    // The menu as the icon shows it now.
    std::optional<MenuView> shown_menu;
    std::unique_ptr<TrayIcon> icon;
};

const Json& body_of(const CommandContext& c) {
    static const Json empty = Json::object();
    const Json* body = std::get_if<Json>(&c.call.request.body);
    return body && body->is_object() ? *body : empty;
}

std::string_view button_name(TrayClick::Button button) {
    switch (button) {
    case TrayClick::Button::left:
        return "Left";
    case TrayClick::Button::right:
        return "Right";
    case TrayClick::Button::middle:
        return "Middle";
    }
    return "Left";
}

class TrayModule final : public Module {
  public:
    TrayModule(std::shared_ptr<ResourceTable> table,
               std::shared_ptr<events::ListenerRegistry> listeners,
               std::shared_ptr<TrayPlatform> platform, std::shared_ptr<menus::MenuChanges> changes)
        : table_(std::move(table)), listeners_(std::move(listeners)),
          platform_(std::move(platform)), changes_(std::move(changes)) {
        subscription_ = changes_->subscribe([this] { show_menus(); });
    }
    ~TrayModule() override { changes_->unsubscribe(subscription_); }

    std::string_view name() const override { return "tray"; }
    std::string_view page_script() const override { return tray_page_script; }

    void setup(AppHandle& app) override { app_ = &app; }

    bool handle(AppHandle& app, const CommandCall& call, Resolver resolver) override {
        app_ = &app;
        return dispatch(commands_, app, call, resolver);
    }

    bool window_event(AppHandle&, const WindowEvent& event) override {
        if (event.kind == WindowEvent::Kind::destroyed) {
            for (auto it = by_id_.begin(); it != by_id_.end();)
                it = it->second.first == event.window_label ? by_id_.erase(it) : std::next(it);
        }
        return false;
    }

  private:
    // Gives the icon its menu again where the menu differs from what the icon shows.
    static void show_menu(TrayResource& tray) {
        std::optional<MenuView> view;
        if (tray.menu)
            view = menus::view_of(*tray.menu);
        if (view == tray.shown_menu)
            return;
        tray.shown_menu = view;
        tray.icon->set_menu(std::move(view));
    }

    void show_menus() {
        std::erase_if(trays_, [](const std::weak_ptr<TrayResource>& weak) {
            auto tray = weak.lock();
            if (tray && tray->icon)
                show_menu(*tray);
            return !tray;
        });
    }

    void emit(std::string_view event, const Json& payload) {
        if (app_ && listeners_)
            emit_to_listeners(*app_, *listeners_, event, payload);
    }

    Expected<std::shared_ptr<TrayResource>> target(const CommandContext& c) const {
        auto rid = required_u32(c.arguments, "rid");
        if (!rid)
            return fail(rid.error());
        auto tray = table_->find_as<TrayResource>(c.call.request.window_label, *rid);
        if (!tray)
            return oriel::fail(resource_not_found(*rid));
        return tray;
    }

    Expected<std::shared_ptr<MenuItem>> menu_of(const CommandContext& c, const Json& value) const {
        const auto rid = value.is_array() && !value.empty() ? value[0] : value;
        if (!rid.is_number_integer() || rid.get<std::int64_t>() < 0 ||
            rid.get<std::int64_t>() > std::numeric_limits<std::uint32_t>::max())
            return fail("a tray menu must be given by the menu's resource id");
        const auto number = static_cast<std::uint32_t>(rid.get<std::int64_t>());
        auto menu = table_->find_as<MenuItem>(document_of(c.call.request), number);
        if (!menu)
            return oriel::fail(resource_not_found(number));
        if (!menu->is_container())
            return fail("resource id " + std::to_string(number) + " is not a menu or submenu");
        return menu;
    }

    static Expected<std::optional<std::string>> optional_text(const Json& object,
                                                              std::string_view key) {
        const Json* value = given_member(object, key);
        if (!value)
            return std::optional<std::string>();
        if (!value->is_string())
            return fail("tray option `" + std::string(key) + "` must be a string");
        return std::optional<std::string>(value->get<std::string>());
    }

    Expected<void> apply_icon(const CommandContext& c, TrayResource& tray, const Json* value) {
        if (!value) {
            tray.icon->set_icon(std::nullopt);
            return {};
        }
        auto icon = parse_menu_icon(*value, *table_, document_of(c.call.request));
        if (!icon)
            return Unexpected<Error>{icon.error()};
        tray.icon->set_icon(std::move(*icon));
        return {};
    }

    TrayCallbacks callbacks_for(const std::weak_ptr<TrayResource>& weak) {
        TrayCallbacks callbacks;
        callbacks.clicked = [this, weak](const TrayClick& click) {
            auto tray = weak.lock();
            if (!tray)
                return;
            emit("tray", {{"id", tray->id},
                          {"kind", click.kind == TrayClick::Kind::click ? "Click" : "DoubleClick"},
                          {"button", button_name(click.button)},
                          {"position", {{"x", click.position.x}, {"y", click.position.y}}}});
        };
        callbacks.scrolled = [this, weak](const TrayScroll& scroll) {
            auto tray = weak.lock();
            if (!tray)
                return;
            emit("tray", {{"id", tray->id},
                          {"kind", "Scroll"},
                          {"delta", scroll.delta},
                          {"orientation", scroll.orientation == TrayScroll::Orientation::vertical
                                              ? "Vertical"
                                              : "Horizontal"}});
        };
        callbacks.menu_activated = [this, weak](const std::string& item, bool checked) {
            auto tray = weak.lock();
            if (!tray)
                return;
            if (tray->menu) {
                menus::set_checked_by_id(*tray->menu, item, checked);
                // The icon's menu shows the new state, and so does any bar with the item.
                changes_->notify();
            }
            emit("menu", item);
        };
        return callbacks;
    }

    CommandResult create(CommandContext& c) {
        if (!platform_)
            return fail("tray icons are not available on this platform");
        const Json* given = given_member(body_of(c), "options");
        const Json options = given ? *given : Json::object();
        if (!options.is_object())
            return fail("tray options must be an object");
        auto id = optional_text(options, "id");
        auto tooltip = optional_text(options, "tooltip");
        auto title = optional_text(options, "title");
        for (const auto* text : {&id, &tooltip, &title}) {
            if (!*text)
                return Unexpected<Error>{text->error()};
        }
        const Json* on_left = given_member(options, "showMenuOnLeftClick");
        if (on_left && !on_left->is_boolean())
            return fail("tray option `showMenuOnLeftClick` must be a boolean");
        std::shared_ptr<MenuItem> menu;
        if (const Json* value = given_member(options, "menu")) {
            auto found = menu_of(c, *value);
            if (!found)
                return Unexpected<Error>{found.error()};
            menu = *found;
        }
        const std::string window = c.call.request.window_label;
        auto tray = std::make_shared<TrayResource>();
        tray->window = window;
        tray->menu = menu;
        tray->rid = table_->add(window, tray);
        tray->id = id->value_or("tray-" + std::to_string(tray->rid));
        auto icon = platform_->create(tray->id, callbacks_for(tray));
        if (!icon) {
            table_->close(window, tray->rid);
            return Unexpected<Error>{icon.error()};
        }
        tray->icon = std::move(*icon);
        if (auto applied = apply_icon(c, *tray, given_member(options, "icon")); !applied) {
            table_->close(window, tray->rid);
            return Unexpected<Error>{applied.error()};
        }
        tray->icon->set_tooltip(*tooltip);
        tray->icon->set_title(*title);
        show_menu(*tray);
        tray->icon->set_menu_on_left_click(on_left ? on_left->get<bool>() : true);
        by_id_[tray->id] = {window, tray->rid};
        trays_.push_back(tray);
        return Json::array({tray->rid, tray->id});
    }

    std::shared_ptr<TrayResource> by_id(const CommandContext& c, const std::string& id) const {
        const auto found = by_id_.find(id);
        if (found == by_id_.end() || found->second.first != c.call.request.window_label)
            return nullptr;
        return table_->find_as<TrayResource>(found->second.first, found->second.second);
    }

    template <class Change> CommandEntry setter(std::string_view name, Change change) {
        return {name, [this, change](CommandContext& c) -> CommandResult {
                    auto tray = target(c);
                    if (!tray)
                        return Unexpected<Error>{tray.error()};
                    if (auto changed = change(c, **tray); !changed)
                        return Unexpected<Error>{changed.error()};
                    return Json(nullptr);
                }};
    }

    std::vector<CommandEntry> commands() {
        const auto text_setter = [this](std::string_view name, std::string_view key,
                                        void (TrayIcon::*set)(std::optional<std::string>)) {
            return setter(name,
                          [key, set](CommandContext& c, TrayResource& tray) -> Expected<void> {
                              auto text = optional_text(body_of(c), key);
                              if (!text)
                                  return Unexpected<Error>{text.error()};
                              ((*tray.icon).*set)(*text);
                              return {};
                          });
        };
        const auto flag_setter = [this](std::string_view name, std::string_view key,
                                        void (TrayIcon::*set)(bool)) {
            return setter(name,
                          [key, set](CommandContext& c, TrayResource& tray) -> Expected<void> {
                              const Json* value = given_member(body_of(c), key);
                              if (!value || !value->is_boolean())
                                  return fail("`" + std::string(key) + "` must be a boolean");
                              ((*tray.icon).*set)(value->get<bool>());
                              return {};
                          });
        };
        return {
            {"new", [this](CommandContext& c) { return create(c); }},
            {"get_by_id",
             [this](CommandContext& c) -> CommandResult {
                 auto id = c.arguments.required_string("id");
                 if (!id)
                     return fail(id.error());
                 auto tray = by_id(c, *id);
                 return tray ? Json::array({tray->rid, tray->id}) : Json(nullptr);
             }},
            {"remove_by_id",
             [this](CommandContext& c) -> CommandResult {
                 auto id = c.arguments.required_string("id");
                 if (!id)
                     return fail(id.error());
                 if (auto tray = by_id(c, *id)) {
                     by_id_.erase(*id);
                     table_->close(tray->window, tray->rid);
                 }
                 return Json(nullptr);
             }},
            setter("set_icon",
                   [this](CommandContext& c, TrayResource& tray) {
                       return apply_icon(c, tray, given_member(body_of(c), "icon"));
                   }),
            setter("set_menu",
                   [this](CommandContext& c, TrayResource& tray) -> Expected<void> {
                       const Json* value = given_member(body_of(c), "menu");
                       if (!value) {
                           tray.menu.reset();
                       } else {
                           auto menu = menu_of(c, *value);
                           if (!menu)
                               return Unexpected<Error>{menu.error()};
                           tray.menu = *menu;
                       }
                       show_menu(tray);
                       return {};
                   }),
            text_setter("set_tooltip", "tooltip", &TrayIcon::set_tooltip),
            text_setter("set_title", "title", &TrayIcon::set_title),
            flag_setter("set_visible", "visible", &TrayIcon::set_visible),
            flag_setter("set_show_menu_on_left_click", "onLeft", &TrayIcon::set_menu_on_left_click),
            // Icons travel to the tray as pixels over the bus, so no icon file is ever
            // written; the folder is checked and kept for platforms that need one.
            setter("set_temp_dir_path",
                   [](CommandContext& c, TrayResource&) -> Expected<void> {
                       const Json* path = given_member(body_of(c), "path");
                       if (path && !path->is_string())
                           return fail("`path` must be a string or null");
                       return {};
                   }),
            // A macOS menu-bar rendering hint; elsewhere it does nothing.
            {"set_icon_as_template",
             [](CommandContext&) -> CommandResult { return Json(nullptr); }},
        };
    }

    std::shared_ptr<ResourceTable> table_;
    std::shared_ptr<events::ListenerRegistry> listeners_;
    std::shared_ptr<TrayPlatform> platform_;
    std::shared_ptr<menus::MenuChanges> changes_;
    std::size_t subscription_ = 0;
    // Every icon made, to show menu changes in; gone ones are dropped as they are met.
    std::vector<std::weak_ptr<TrayResource>> trays_;
    AppHandle* app_ = nullptr;
    // Each icon's window and resource id by its id.
    std::map<std::string, std::pair<std::string, std::uint32_t>, std::less<>> by_id_;
    std::vector<CommandEntry> commands_ = commands();
};

} // namespace

std::unique_ptr<Module> make_tray_module(std::shared_ptr<ResourceTable> table,
                                         std::shared_ptr<events::ListenerRegistry> listeners,
                                         std::shared_ptr<TrayPlatform> platform,
                                         std::shared_ptr<menus::MenuChanges> changes) {
    return std::make_unique<TrayModule>(std::move(table), std::move(listeners), std::move(platform),
                                        std::move(changes));
}

} // namespace oriel::modules
