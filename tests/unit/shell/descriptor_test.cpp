#include "commands/opener/opener.h"
#include "descriptor/app_descriptor.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace oriel {
extern const std::string_view global_api_script;
}

namespace {

using oriel::AppDescriptor;
using oriel::WindowSpec;

std::string show(bool flag) {
    return flag ? "on" : "off";
}

std::string show(double number) {
    std::ostringstream text;
    text << number;
    return text.str();
}

std::string show(const std::string& text) {
    return text;
}

template <class T> std::string show(const std::optional<T>& value) {
    return value ? show(*value) : "none";
}

std::string show(oriel::TitleBarStyle style) {
    switch (style) {
    case oriel::TitleBarStyle::visible:
        return "visible";
    case oriel::TitleBarStyle::transparent:
        return "transparent";
    case oriel::TitleBarStyle::overlay:
        return "overlay";
    }
    return "?";
}

template <class T> std::string presence(const std::optional<T>& value) {
    return value ? "set" : "none";
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

const AppDescriptor& descriptor() {
    static const AppDescriptor built = pelmarin::build_app_descriptor();
    return built;
}

const WindowSpec& main_window() {
    return descriptor().windows.at(0);
}

struct ValueCase {
    std::string name;
    std::function<std::string()> actual;
    std::string expected;
};

std::vector<ValueCase> value_cases() {
    const AppDescriptor& d = descriptor();
    auto window = [](std::function<std::string(const WindowSpec&)> field) {
        return [field] { return field(main_window()); };
    };
    return {
        {"identity.productName", [&] { return d.identity.product_name; }, "pelmarin"},
        {"identity.version", [&] { return d.identity.version; }, "0.1.0"},
        {"identity.identifier", [&] { return d.identity.identifier; }, "com.vornhale.pelmarin"},
        {"identity.mainBinaryName", [&] { return show(d.identity.main_binary_name); }, "none"},
        {"identity.schema", [&] { return show(d.identity.schema); }, "none"},
        {"package.name", [&] { return d.package.name; }, "pelmarin"},
        {"package.version",
         [&] {
             const auto& v = d.package.version;
             return std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                    std::to_string(v.patch) + " pre-release '" + v.pre_release + "' build '" +
                    v.build_metadata + "'";
         },
         "0.1.0 pre-release '' build ''"},
        {"package.authors", [&] { return d.package.authors; }, "you"},
        {"package.description names the shell",
         [&] { return show(d.package.description.find("Oriel") != std::string::npos); }, "on"},
        {"package.codePackageName", [&] { return d.package.crate_name; }, "pelmarin"},
        {"windows",
         [&] {
             std::vector<std::string> labels;
             for (const WindowSpec& window_spec : d.windows)
                 labels.push_back(window_spec.label);
             return joined(labels);
         },
         "main"},
        {"main.label", window([](auto& w) { return w.label; }), "main"},
        {"main.create", window([](auto& w) { return show(w.create); }), "on"},
        {"main.url", window([](auto& w) { return w.url; }), "index.html"},
        {"main.userAgent", window([](auto& w) { return show(w.user_agent); }), "none"},
        {"main.dragDropEnabled", window([](auto& w) { return show(w.drag_drop_enabled); }), "on"},
        {"main.center", window([](auto& w) { return show(w.center); }), "off"},
        {"main.x", window([](auto& w) { return show(w.x); }), "none"},
        {"main.y", window([](auto& w) { return show(w.y); }), "none"},
        {"main.width", window([](auto& w) { return show(w.width); }), "600"},
        {"main.height", window([](auto& w) { return show(w.height); }), "700"},
        {"main.minWidth", window([](auto& w) { return show(w.min_width); }), "400"},
        {"main.minHeight", window([](auto& w) { return show(w.min_height); }), "550"},
        {"main.maxWidth", window([](auto& w) { return show(w.max_width); }), "none"},
        {"main.maxHeight", window([](auto& w) { return show(w.max_height); }), "none"},
        {"main.preventOverflow", window([](auto& w) { return show(w.prevent_overflow); }), "none"},
        {"main.resizable", window([](auto& w) { return show(w.resizable); }), "on"},
        {"main.maximizable", window([](auto& w) { return show(w.maximizable); }), "on"},
        {"main.minimizable", window([](auto& w) { return show(w.minimizable); }), "on"},
        {"main.closable", window([](auto& w) { return show(w.closable); }), "on"},
        {"main.title", window([](auto& w) { return w.title; }), "Vornhale Pelmarin"},
        {"main.fullscreen", window([](auto& w) { return show(w.fullscreen); }), "off"},
        {"main.focus", window([](auto& w) { return show(w.focus); }), "on"},
        {"main.focusable", window([](auto& w) { return show(w.focusable); }), "on"},
        {"main.transparent", window([](auto& w) { return show(w.transparent); }), "off"},
        {"main.maximized", window([](auto& w) { return show(w.maximized); }), "off"},
        {"main.visible", window([](auto& w) { return show(w.visible); }), "on"},
        {"main.decorations", window([](auto& w) { return show(w.decorations); }), "on"},
        {"main.alwaysOnBottom", window([](auto& w) { return show(w.always_on_bottom); }), "off"},
        {"main.alwaysOnTop", window([](auto& w) { return show(w.always_on_top); }), "off"},
        {"main.visibleOnAllWorkspaces",
         window([](auto& w) { return show(w.visible_on_all_workspaces); }), "off"},
        {"main.contentProtected", window([](auto& w) { return show(w.content_protected); }), "off"},
        {"main.skipTaskbar", window([](auto& w) { return show(w.skip_taskbar); }), "off"},
        {"main.windowClassname", window([](auto& w) { return show(w.window_classname); }), "none"},
        {"main.theme", window([](auto& w) { return presence(w.theme); }), "none"},
        {"main.titleBarStyle", window([](auto& w) { return show(w.title_bar_style); }), "visible"},
        {"main.trafficLightPosition",
         window([](auto& w) { return presence(w.traffic_light_position); }), "none"},
        {"main.hiddenTitle", window([](auto& w) { return show(w.hidden_title); }), "off"},
        {"main.acceptFirstMouse", window([](auto& w) { return show(w.accept_first_mouse); }),
         "off"},
        {"main.tabbingIdentifier", window([](auto& w) { return show(w.tabbing_identifier); }),
         "none"},
        {"main.additionalBrowserArgs",
         window([](auto& w) { return show(w.additional_browser_args); }), "none"},
        {"main.shadow", window([](auto& w) { return show(w.shadow); }), "on"},
        {"main.windowEffects", window([](auto& w) { return show(w.window_effects); }), "none"},
        {"main.incognito", window([](auto& w) { return show(w.incognito); }), "off"},
        {"main.parent", window([](auto& w) { return show(w.parent); }), "none"},
        {"main.proxyUrl", window([](auto& w) { return show(w.proxy_url); }), "none"},
        {"main.zoomHotkeysEnabled", window([](auto& w) { return show(w.zoom_hotkeys_enabled); }),
         "off"},
        {"main.browserExtensionsEnabled",
         window([](auto& w) { return show(w.browser_extensions_enabled); }), "off"},
        {"main.useHttpsScheme", window([](auto& w) { return show(w.use_https_scheme); }), "off"},
        {"main.devtools", window([](auto& w) { return show(w.devtools); }), "none"},
        {"main.backgroundColor", window([](auto& w) { return presence(w.background_color); }),
         "none"},
        {"main.backgroundThrottling",
         window([](auto& w) { return presence(w.background_throttling); }), "none"},
        {"main.javascriptDisabled", window([](auto& w) { return show(w.javascript_disabled); }),
         "off"},
        {"main.allowLinkPreview", window([](auto& w) { return show(w.allow_link_preview); }),
         "off"},
        {"main.disableInputAccessoryView",
         window([](auto& w) { return show(w.disable_input_accessory_view); }), "off"},
        {"security.csp", [&] { return show(d.security.csp); }, "none"},
        {"security.devCsp", [&] { return show(d.security.dev_csp); }, "none"},
        {"security.freezePrototype", [&] { return show(d.security.freeze_prototype); }, "off"},
        {"security.dangerousDisableAssetCspModification",
         [&] { return show(d.security.dangerous_disable_asset_csp_modification); }, "off"},
        {"security.assetProtocol.enable", [&] { return show(d.security.asset_protocol_enabled); },
         "off"},
        {"security.assetProtocol.scope", [&] { return joined(d.security.asset_protocol_scope); },
         ""},
        {"security.pattern", [&] { return d.security.pattern; }, "brownfield"},
        {"security.capabilities", [&] { return joined(d.security.capabilities); }, ""},
        {"security.headers", [&] { return std::to_string(d.security.headers.size()); }, "0"},
        {"withGlobalBridge", [&] { return show(d.with_global_bridge); }, "on"},
        {"globalScripts",
         [&] {
             std::vector<std::string> names;
             for (const oriel::PageScript& script : d.global_scripts)
                 names.emplace_back(script.name);
             return joined(names);
         },
         "oriel, opener"},
        {"globalScripts[0] is the shell's page API",
         [&] { return show(d.global_scripts.at(0).source == oriel::global_api_script); }, "on"},
        {"globalScripts[1] is the Opener's page API",
         [&] { return show(d.global_scripts.at(1).source == pelmarin::opener_page_api_script); },
         "on"},
        {"trayIcon", [&] { return show(d.tray_icon); }, "off"},
        {"macOSPrivateApi", [&] { return show(d.macos_private_api); }, "off"},
        {"enableGTKAppId", [&] { return show(d.gtk_application_id); }, "off"},
        {"build.frontendDist", [&] { return d.build.frontend_dist; }, "../src"},
        {"build.devUrl", [&] { return show(d.build.dev_url); }, "none"},
        {"build.removeUnusedCommands", [&] { return show(d.build.remove_unused_commands); }, "off"},
        {"bundle.icon", [&] { return joined(d.bundle.icons); },
         "icons/32x32.png, icons/128x128.png, icons/128x128@2x.png, icons/icon.icns, "
         "icons/icon.ico"},
        {"plugins", [&] { return std::to_string(d.module_settings.size()); }, "0"},
        {"page files present", [&] { return show(d.assets != nullptr); }, "on"},
        {"access table present", [&] { return show(d.access != nullptr); }, "on"},
    };
}

TEST(Descriptor, holds_the_built_in_configuration) {
    ASSERT_EQ(descriptor().windows.size(), 1u);
    ASSERT_EQ(descriptor().global_scripts.size(), 2u);
    for (const ValueCase& c : value_cases())
        EXPECT_EQ(c.actual(), c.expected) << c.name;
}

TEST(Descriptor, shell_page_api_comes_from_its_script_file) {
    std::ifstream file(PELMARIN_SOURCE_DIR "/oriel/scripts/global_api.js", std::ios::binary);
    ASSERT_TRUE(file) << "cannot read the shell's page API script";
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(descriptor().global_scripts.at(0).source, text);
    // The Opener's script adds itself to the object that the shell's script defines.
    EXPECT_NE(text.find("__ORIEL__"), std::string::npos);
    EXPECT_NE(descriptor().global_scripts.at(1).source.find("opener"), std::string::npos);
}

// The .ico's 16 x 16 image decoded here on its own terms, so that the test does not share a
// mistake with the build-time converter.
std::vector<std::uint8_t> read_icon_file() {
    std::ifstream file(PELMARIN_SOURCE_DIR "/host/icons/icon.ico", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

std::uint32_t little_endian(const std::vector<std::uint8_t>& bytes, std::size_t at,
                            std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= static_cast<std::uint32_t>(bytes.at(at + i)) << (8 * i);
    return value;
}

std::vector<std::uint8_t> decode_16x16_bitmap(const std::vector<std::uint8_t>& ico) {
    const std::uint32_t count = little_endian(ico, 4, 2);
    for (std::uint32_t index = 0; index < count; ++index) {
        const std::size_t entry = 6 + 16 * std::size_t{index};
        const std::uint32_t size = little_endian(ico, entry + 8, 4);
        const std::uint32_t offset = little_endian(ico, entry + 12, 4);
        if (ico.at(entry) != 16 || ico.at(entry + 1) != 16)
            continue;
        // A BITMAPINFOHEADER of a 32-bit image whose height counts the mask too.
        EXPECT_EQ(little_endian(ico, offset, 4), 40u);
        EXPECT_EQ(little_endian(ico, offset + 4, 4), 16u);
        EXPECT_EQ(little_endian(ico, offset + 8, 4), 32u);
        EXPECT_EQ(little_endian(ico, offset + 14, 2), 32u);
        EXPECT_GE(size, 40u + 16 * 16 * 4 + 16 * 4) << "pixels and 1-bit mask";
        std::vector<std::uint8_t> rgba(16 * 16 * 4);
        for (std::size_t stored_row = 0; stored_row < 16; ++stored_row) {
            const std::size_t top_row = 15 - stored_row;
            for (std::size_t x = 0; x < 16; ++x) {
                const std::size_t from = offset + 40 + (stored_row * 16 + x) * 4;
                const std::size_t to = (top_row * 16 + x) * 4;
                rgba[to + 0] = ico.at(from + 2);
                rgba[to + 1] = ico.at(from + 1);
                rgba[to + 2] = ico.at(from + 0);
                rgba[to + 3] = ico.at(from + 3);
            }
        }
        return rgba;
    }
    ADD_FAILURE() << "the icon file has no 16 x 16 image";
    return {};
}

TEST(Descriptor, default_window_icon_is_the_ico_16x16_image) {
    const std::vector<std::uint8_t> expected = decode_16x16_bitmap(read_icon_file());
    ASSERT_EQ(expected.size(), 1024u);

    // The comparison below only shows a flipped image or swapped channels if the picture is
    // neither symmetric top to bottom nor grey throughout.
    std::vector<std::uint8_t> flipped(expected.size());
    for (std::size_t row = 0; row < 16; ++row)
        std::copy_n(expected.begin() + static_cast<long>(row * 64), 64,
                    flipped.begin() + static_cast<long>((15 - row) * 64));
    ASSERT_NE(flipped, expected);
    bool red_differs_from_blue = false;
    for (std::size_t at = 0; at < expected.size(); at += 4)
        red_differs_from_blue |= expected[at] != expected[at + 2];
    ASSERT_TRUE(red_differs_from_blue);

    const oriel::RgbaImage& icon = descriptor().default_window_icon;
    EXPECT_EQ(icon.width, 16u);
    EXPECT_EQ(icon.height, 16u);
    ASSERT_EQ(icon.rgba.size(), 1024u);
    EXPECT_EQ(std::vector<std::uint8_t>(icon.rgba.begin(), icon.rgba.end()), expected);
}

} // namespace
