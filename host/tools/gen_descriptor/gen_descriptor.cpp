// Writes the constant part of the application descriptor from the built-in configuration:
// identity, package information, window settings, security and build settings, and the
// default window icon taken from the Windows icon file.
//
// usage: gen_descriptor <config.json> <icon.ico> <output.cpp>

#include "icon/ico_reader.h"

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

using nlohmann::json;

namespace {

[[noreturn]] void die(const std::string& message) {
    std::cerr << "gen_descriptor: " << message << '\n';
    std::exit(1);
}

std::string literal(const std::string& text) {
    std::string out = "std::string(\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\')
            out += '\\', out += static_cast<char>(c);
        else if (c < 0x20 || c >= 0x7f) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\%03o", c);
            out += buffer;
        } else
            out += static_cast<char>(c);
    }
    return out + "\")";
}

std::string number(const json& value) {
    std::ostringstream out;
    out.precision(17);
    out << value.get<double>();
    return out.str();
}

// The window keys that the format knows, each with the C++ code that sets its field.
std::string window_field(const std::string& key, const json& value) {
    auto flag = [&](const char* field) {
        if (!value.is_boolean())
            die("window key `" + key + "` must be true or false");
        return std::string("w.") + field + " = " + (value.get<bool>() ? "true" : "false") + ";";
    };
    auto text = [&](const char* field) {
        if (!value.is_string())
            die("window key `" + key + "` must be a string");
        return std::string("w.") + field + " = " + literal(value.get<std::string>()) + ";";
    };
    auto optional_text = [&](const char* field) {
        if (value.is_null())
            return std::string();
        return text(field);
    };
    auto size = [&](const char* field) {
        if (value.is_null())
            return std::string();
        if (!value.is_number())
            die("window key `" + key + "` must be a number");
        return std::string("w.") + field + " = " + number(value) + ";";
    };
    if (key == "label")
        return text("label");
    if (key == "create")
        return flag("create");
    if (key == "url")
        return text("url");
    if (key == "userAgent")
        return optional_text("user_agent");
    if (key == "dragDropEnabled")
        return flag("drag_drop_enabled");
    if (key == "center")
        return flag("center");
    if (key == "x")
        return size("x");
    if (key == "y")
        return size("y");
    if (key == "width")
        return size("width");
    if (key == "height")
        return size("height");
    if (key == "minWidth")
        return size("min_width");
    if (key == "minHeight")
        return size("min_height");
    if (key == "maxWidth")
        return size("max_width");
    if (key == "maxHeight")
        return size("max_height");
    if (key == "preventOverflow") {
        if (value.is_null() || value == false)
            return std::string();
        if (value == true)
            return std::string("w.prevent_overflow = 0;");
        if (value.is_object() && value.contains("margin"))
            return "w.prevent_overflow = " + number(value["margin"]) + ";";
        die("window key `preventOverflow` must be a flag or {\"margin\": n}");
    }
    if (key == "resizable")
        return flag("resizable");
    if (key == "maximizable")
        return flag("maximizable");
    if (key == "minimizable")
        return flag("minimizable");
    if (key == "closable")
        return flag("closable");
    if (key == "title")
        return text("title");
    if (key == "fullscreen")
        return flag("fullscreen");
    if (key == "focus")
        return flag("focus");
    if (key == "focusable")
        return flag("focusable");
    if (key == "transparent")
        return flag("transparent");
    if (key == "maximized")
        return flag("maximized");
    if (key == "visible")
        return flag("visible");
    if (key == "decorations")
        return flag("decorations");
    if (key == "alwaysOnBottom")
        return flag("always_on_bottom");
    if (key == "alwaysOnTop")
        return flag("always_on_top");
    if (key == "visibleOnAllWorkspaces")
        return flag("visible_on_all_workspaces");
    if (key == "contentProtected")
        return flag("content_protected");
    if (key == "skipTaskbar")
        return flag("skip_taskbar");
    if (key == "windowClassname")
        return optional_text("window_classname");
    if (key == "theme") {
        if (value.is_null())
            return std::string();
        if (value == "Light")
            return std::string("w.theme = oriel::Theme::light;");
        if (value == "Dark")
            return std::string("w.theme = oriel::Theme::dark;");
        die("window key `theme` must be \"Light\", \"Dark\" or null");
    }
    if (key == "titleBarStyle") {
        if (value == "Visible")
            return std::string("w.title_bar_style = oriel::TitleBarStyle::visible;");
        if (value == "Transparent")
            return std::string("w.title_bar_style = oriel::TitleBarStyle::transparent;");
        if (value == "Overlay")
            return std::string("w.title_bar_style = oriel::TitleBarStyle::overlay;");
        die("window key `titleBarStyle` must be \"Visible\", \"Transparent\" or \"Overlay\"");
    }
    if (key == "trafficLightPosition") {
        if (value.is_null())
            return std::string();
        return "w.traffic_light_position = oriel::Position{" + number(value.at("x")) + ", " +
               number(value.at("y")) + "};";
    }
    if (key == "hiddenTitle")
        return flag("hidden_title");
    if (key == "acceptFirstMouse")
        return flag("accept_first_mouse");
    if (key == "tabbingIdentifier")
        return optional_text("tabbing_identifier");
    if (key == "additionalBrowserArgs")
        return optional_text("additional_browser_args");
    if (key == "shadow")
        return flag("shadow");
    if (key == "windowEffects")
        return value.is_null() ? std::string()
                               : "w.window_effects = " + literal(value.dump()) + ";";
    if (key == "incognito")
        return flag("incognito");
    if (key == "parent")
        return optional_text("parent");
    if (key == "proxyUrl")
        return optional_text("proxy_url");
    if (key == "zoomHotkeysEnabled")
        return flag("zoom_hotkeys_enabled");
    if (key == "browserExtensionsEnabled")
        return flag("browser_extensions_enabled");
    if (key == "useHttpsScheme")
        return flag("use_https_scheme");
    if (key == "devtools")
        return value.is_null()
                   ? std::string()
                   : std::string("w.devtools = ") + (value.get<bool>() ? "true" : "false") + ";";
    if (key == "backgroundColor") {
        if (value.is_null())
            return std::string();
        if (!value.is_array() || value.size() != 4)
            die("window key `backgroundColor` must be [r, g, b, a]");
        return "w.background_color = std::array<std::uint8_t, 4>{" +
               std::to_string(value[0].get<int>()) + ", " + std::to_string(value[1].get<int>()) +
               ", " + std::to_string(value[2].get<int>()) + ", " +
               std::to_string(value[3].get<int>()) + "};";
    }
    if (key == "backgroundThrottling") {
        if (value.is_null())
            return std::string();
        if (value == "disabled")
            return std::string("w.background_throttling = oriel::BackgroundThrottling::disabled;");
        if (value == "suspend")
            return std::string("w.background_throttling = oriel::BackgroundThrottling::suspend;");
        if (value == "throttle")
            return std::string("w.background_throttling = oriel::BackgroundThrottling::throttle;");
        die("window key `backgroundThrottling` must be disabled, suspend or throttle");
    }
    if (key == "javascriptDisabled")
        return flag("javascript_disabled");
    if (key == "allowLinkPreview")
        return flag("allow_link_preview");
    if (key == "disableInputAccessoryView")
        return flag("disable_input_accessory_view");
    die("unknown window key `" + key + "`");
}

std::string semantic_version(const std::string& text) {
    // major.minor.patch[-pre][+build], each number without leading zeros.
    std::size_t plus = text.find('+');
    std::string core = text.substr(0, plus);
    std::string build = plus == std::string::npos ? "" : text.substr(plus + 1);
    std::size_t dash = core.find('-');
    std::string pre = dash == std::string::npos ? "" : core.substr(dash + 1);
    core = core.substr(0, dash);
    unsigned long long parts[3];
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        std::size_t end = i < 2 ? core.find('.', start) : core.size();
        if (end == std::string::npos)
            die("version `" + text + "` is not a semantic version");
        std::string piece = core.substr(start, end - start);
        if (piece.empty() || piece.find_first_not_of("0123456789") != std::string::npos ||
            (piece.size() > 1 && piece[0] == '0'))
            die("version `" + text + "` is not a semantic version");
        parts[i] = std::stoull(piece);
        start = end + 1;
    }
    return "oriel::SemanticVersion{" + std::to_string(parts[0]) + ", " + std::to_string(parts[1]) +
           ", " + std::to_string(parts[2]) + ", " + literal(pre) + ", " + literal(build) + "}";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        die("usage: gen_descriptor <config.json> <icon.ico> <output.cpp>");
    std::ifstream config_file(argv[1]);
    if (!config_file)
        die(std::string("cannot read ") + argv[1]);
    json config = json::parse(config_file, nullptr, false);
    if (config.is_discarded())
        die(std::string(argv[1]) + " is not valid JSON");

    auto icon = pelmarin::icon::load_default_window_icon(argv[2]);
    if (!icon)
        die(icon.error().message);

    std::ostringstream out;
    out << "// Generated by gen_descriptor from the built-in configuration. Do not edit.\n"
           "#include \"descriptor/descriptor_data.h\"\n\n"
           "namespace pelmarin::generated {\n\n";
    out << "namespace {\nconst std::uint8_t default_icon_rgba[" << icon->pixels.size() << "] = {";
    for (std::size_t i = 0; i < icon->pixels.size(); ++i)
        out << (i % 16 == 0 ? "\n    " : " ") << int(icon->pixels[i]) << ",";
    out << "\n};\n} // namespace\n\n";

    const json& package = config.at("package");
    const json& app = config.at("app");
    const json& security = app.at("security");
    const json& build = config.at("build");

    out << "oriel::AppDescriptor descriptor_base() {\n    oriel::AppDescriptor d;\n";
    out << "    d.identity.product_name = " << literal(config.at("productName")) << ";\n";
    out << "    d.identity.version = " << literal(config.at("version")) << ";\n";
    out << "    d.identity.identifier = " << literal(config.at("identifier")) << ";\n";
    out << "    d.package.name = " << literal(package.at("name")) << ";\n";
    out << "    d.package.version = " << semantic_version(config.at("version")) << ";\n";
    out << "    d.package.authors = " << literal(package.at("authors")) << ";\n";
    out << "    d.package.description = " << literal(package.at("description")) << ";\n";
    out << "    d.package.crate_name = " << literal(package.at("codePackageName")) << ";\n";
    for (const json& window : app.at("windows")) {
        out << "    {\n        oriel::WindowSpec w;\n";
        for (const auto& [key, value] : window.items()) {
            std::string line = window_field(key, value);
            if (!line.empty())
                out << "        " << line << "\n";
        }
        out << "        d.windows.push_back(std::move(w));\n    }\n";
    }
    auto optional_text = [&](const json& value) {
        return value.is_null() ? std::string("std::nullopt") : literal(value.get<std::string>());
    };
    out << "    d.security.csp = " << optional_text(security.at("csp")) << ";\n";
    out << "    d.security.dev_csp = " << optional_text(security.at("devCsp")) << ";\n";
    out << "    d.security.freeze_prototype = "
        << (security.at("freezePrototype").get<bool>() ? "true" : "false") << ";\n";
    out << "    d.security.dangerous_disable_asset_csp_modification = "
        << (security.at("dangerousDisableAssetCspModification").get<bool>() ? "true" : "false")
        << ";\n";
    out << "    d.security.asset_protocol_enabled = "
        << (security.at("assetProtocol").at("enable").get<bool>() ? "true" : "false") << ";\n";
    for (const json& path : security.at("assetProtocol").at("scope"))
        out << "    d.security.asset_protocol_scope.push_back(" << literal(path) << ");\n";
    out << "    d.security.pattern = " << literal(security.at("pattern").at("use")) << ";\n";
    for (const json& name : security.at("capabilities"))
        out << "    d.security.capabilities.push_back(" << literal(name) << ");\n";
    if (security.at("headers").is_object())
        for (const auto& [name, value] : security.at("headers").items())
            out << "    d.security.headers.emplace_back(" << literal(name) << ", " << literal(value)
                << ");\n";
    out << "    d.with_global_bridge = "
        << (app.at("withGlobalBridge").get<bool>() ? "true" : "false") << ";\n";
    out << "    d.tray_icon = " << (app.at("trayIcon").is_null() ? "false" : "true") << ";\n";
    out << "    d.macos_private_api = "
        << (app.at("macOSPrivateApi").get<bool>() ? "true" : "false") << ";\n";
    out << "    d.gtk_application_id = "
        << (app.at("enableGTKAppId").get<bool>() ? "true" : "false") << ";\n";
    out << "    d.build.frontend_dist = " << literal(build.at("frontendDist")) << ";\n";
    if (!build.at("devUrl").is_null())
        out << "    d.build.dev_url = " << literal(build.at("devUrl")) << ";\n";
    out << "    d.build.remove_unused_commands = "
        << (build.at("removeUnusedCommands").get<bool>() ? "true" : "false") << ";\n";
    for (const json& icon_path : config.at("bundle").at("icon"))
        out << "    d.bundle.icons.push_back(" << literal(icon_path) << ");\n";
    for (const auto& [name, value] : config.at("plugins").items())
        out << "    d.module_settings.emplace(" << literal(name) << ", " << literal(value.dump())
            << ");\n";
    out << "    d.default_window_icon = oriel::RgbaImage{" << icon->width << ", " << icon->height
        << ", std::span<const std::uint8_t>(default_icon_rgba)};\n";
    out << "    return d;\n}\n\n} // namespace pelmarin::generated\n";

    std::string text = out.str();
    std::ifstream existing(argv[3], std::ios::binary);
    std::string old((std::istreambuf_iterator<char>(existing)), std::istreambuf_iterator<char>());
    if (old != text) {
        std::ofstream output(argv[3], std::ios::binary);
        output << text;
        if (!output)
            die(std::string("cannot write ") + argv[3]);
    }
    return 0;
}
