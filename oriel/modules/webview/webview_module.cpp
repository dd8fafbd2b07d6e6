#include "oriel/modules/webview/webview_module.h"

#include "oriel/core/window_control.h"
#include "oriel/modules/command_table.h"
#include "oriel/modules/window/window_module.h"

#include <vector>

namespace oriel::modules {

namespace {

// The control of the window that hosts the target web view.
Expected<WindowControl*> hosting_control(CommandContext& c) {
    auto webview = c.target_webview();
    if (!webview)
        return Unexpected<Error>{webview.error()};
    for (Window* window : c.app.windows()) {
        for (WebView* view : window->webviews()) {
            if (view != *webview)
                continue;
            if (WindowControl* control = window->control())
                return control;
            return fail("the web view cannot be asked on this platform");
        }
    }
    return fail("webview not found");
}

template <class Act> CommandEntry webview_fact(std::string_view name, Act act) {
    return {name, [act](CommandContext& c) -> CommandResult {
                auto control = hosting_control(c);
                if (!control)
                    return Unexpected<Error>{control.error()};
                return act(**control);
            }};
}

std::vector<CommandEntry> webview_commands() {
    return {
        {"get_all_webviews",
         [](CommandContext& c) -> CommandResult {
             Json list = Json::array();
             for (Window* window : c.app.windows()) {
                 for (WebView* view : window->webviews())
                     list.push_back({{"label", std::string(view->label())},
                                     {"windowLabel", std::string(window->label())}});
             }
             return list;
         }},
        webview_fact("webview_position",
                     [](WindowControl& w) { return to_json(w.webview_position()); }),
        webview_fact("webview_size", [](WindowControl& w) { return to_json(w.webview_size()); }),
        webview_fact("internal_toggle_devtools",
                     [](WindowControl& w) {
                         if (w.devtools_allowed())
                             w.toggle_devtools();
                         return Json(nullptr);
                     }),
    };
}

class WebviewModule final : public Module {
  public:
    std::string_view name() const override { return "webview"; }
    std::string_view page_script() const override { return webview_page_script; }
    bool handle(AppHandle& app, const CommandCall& call, Resolver resolver) override {
        return dispatch(table_, app, call, resolver);
    }

  private:
    std::vector<CommandEntry> table_ = webview_commands();
};

} // namespace

std::unique_ptr<Module> make_webview_module() {
    return std::make_unique<WebviewModule>();
}

} // namespace oriel::modules
