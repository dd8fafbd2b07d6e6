#include "oriel/headless/headless_tray.h"

namespace oriel::headless {

namespace {

class Icon final : public TrayIcon {
  public:
    explicit Icon(std::shared_ptr<HeadlessTrayIcon> state) : state_(std::move(state)) {}
    ~Icon() override { state_->removed = true; }
    void set_icon(std::optional<MenuIcon> icon) override { state_->icon = std::move(icon); }
    void set_tooltip(std::optional<std::string> tooltip) override {
        state_->tooltip = std::move(tooltip);
    }
    void set_title(std::optional<std::string> title) override { state_->title = std::move(title); }
    void set_visible(bool visible) override { state_->visible = visible; }
    void set_menu_on_left_click(bool on_left) override { state_->menu_on_left_click = on_left; }
    void set_menu(std::optional<MenuView> menu) override {
        state_->menu = std::move(menu);
        ++state_->menu_updates;
    }

  private:
    std::shared_ptr<HeadlessTrayIcon> state_;
};

} // namespace

Expected<std::unique_ptr<TrayIcon>> HeadlessTray::create(const std::string& id,
                                                         TrayCallbacks callbacks) {
    auto state = std::make_shared<HeadlessTrayIcon>();
    state->id = id;
    state->callbacks = std::move(callbacks);
    icons.push_back(state);
    return std::unique_ptr<TrayIcon>(std::make_unique<Icon>(state));
}

} // namespace oriel::headless
