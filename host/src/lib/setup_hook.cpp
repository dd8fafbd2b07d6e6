#include "lib/setup_hook.h"

#include "oriel/core/fatal.h"

#include <memory>

namespace pelmarin {

std::string navigation_script(std::string_view address) {
    std::string script = "window.location.href = '";
    script.reserve(script.size() + address.size() + 2);
    for (std::size_t i = 0; i < address.size(); ++i) {
        char c = address[i];
        switch (c) {
        case '\\':
            script += "\\\\";
            continue;
        case '\'':
            script += "\\'";
            continue;
        case '\n':
            script += "\\n";
            continue;
        case '\r':
            script += "\\r";
            continue;
        default:
            break;
        }
        // U+2028 and U+2029 (E2 80 A8/A9) end a line in older script grammars.
        if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < address.size() &&
            static_cast<unsigned char>(address[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(address[i + 2]) == 0xA8 ||
             static_cast<unsigned char>(address[i + 2]) == 0xA9)) {
            script += static_cast<unsigned char>(address[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
            continue;
        }
        script += c;
    }
    script += "';";
    return script;
}

oriel::SetupHook make_setup_hook(StartupSettings settings) {
    auto owned = std::make_shared<StartupSettings>(std::move(settings));
    return [owned](oriel::AppHandle& app) -> oriel::Expected<void> {
        auto main = app.webview_window("main");
        if (!main)
            oriel::raise_fatal("Failed to get main window");
        std::string script = navigation_script(owned->startup_address);
        owned->startup_address.clear();
        owned->startup_address.shrink_to_fit();
        if (auto delivered = main->webview->evaluate_script(std::move(script)); !delivered)
            oriel::raise_fatal("Failed to load startup URL: " + delivered.error().message);
        return {};
    };
}

} // namespace pelmarin
