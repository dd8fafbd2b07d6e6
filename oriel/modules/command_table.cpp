#include "oriel/modules/command_table.h"

namespace oriel::modules {

namespace {

Expected<std::optional<std::string>> label_argument(const CommandContext& context) {
    auto label = context.arguments.optional_string("label");
    if (!label)
        return fail(label.error());
    return *label;
}

Window* find_window(AppHandle& app, std::string_view label) {
    for (Window* window : app.windows()) {
        if (window->label() == label)
            return window;
    }
    return nullptr;
}

} // namespace

Expected<Window*> CommandContext::target_window() const {
    auto label = label_argument(*this);
    if (!label)
        return Unexpected<Error>{label.error()};
    Window* window = find_window(app, label->value_or(call.request.window_label));
    if (!window)
        return oriel::fail("window not found");
    return window;
}

Expected<WebView*> CommandContext::target_webview() const {
    auto label = label_argument(*this);
    if (!label)
        return Unexpected<Error>{label.error()};
    const std::string wanted = label->value_or(call.request.webview_label);
    for (Window* window : app.windows()) {
        for (WebView* webview : window->webviews()) {
            if (webview->label() == wanted)
                return webview;
        }
    }
    return oriel::fail("webview not found");
}

bool dispatch(std::span<const CommandEntry> table, AppHandle& app, const CommandCall& call,
              Resolver& resolver) {
    for (const CommandEntry& entry : table) {
        if (entry.name != call.request.command)
            continue;
        CommandContext context{app, call, Arguments(call.request.body, call.request.command)};
        CommandResult result = entry.run(context);
        if (!result)
            resolver.reject(result.error().message);
        else if (result->is_binary())
            resolver.resolve_bytes(Bytes(result->get_binary()));
        else
            resolver.resolve(std::move(*result));
        return true;
    }
    return false;
}

} // namespace oriel::modules
