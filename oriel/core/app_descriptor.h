#pragma once

#include "oriel/core/access.h"
#include "oriel/core/assets.h"
#include "oriel/core/window_spec.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace oriel {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;
    std::string build_metadata;
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string crate_name;
};

struct Identity {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::optional<std::string> main_binary_name;
    std::optional<std::string> schema;
};

enum class HashKind { script, style };

struct CspHashSource {
    HashKind kind;
    std::string text;
};

struct SecuritySettings {
    std::optional<std::string> csp;
    std::optional<std::string> dev_csp;
    bool freeze_prototype = false;
    bool dangerous_disable_asset_csp_modification = false;
    bool asset_protocol_enabled = false;
    std::vector<std::string> asset_protocol_scope;
    std::string pattern = "brownfield";
    std::vector<std::string> capabilities;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct BuildSettings {
    std::string frontend_dist;
    std::optional<std::string> dev_url;
    bool remove_unused_commands = false;
};

struct BundleSettings {
    std::vector<std::string> icons;
};

// A raw RGBA image, rows top to bottom, alpha not premultiplied.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::uint8_t> rgba;
};

// A page script that the shell puts into every page before the page's own scripts run.
struct PageScript {
    std::string_view name;
    std::string_view source;
};

// Everything settled at build time about the application.
struct AppDescriptor {
    Identity identity;
    PackageInfo package;
    std::vector<WindowSpec> windows;
    SecuritySettings security;
    bool with_global_bridge = true;
    std::vector<PageScript> global_scripts;
    bool tray_icon = false;
    bool macos_private_api = false;
    bool gtk_application_id = false;
    BuildSettings build;
    BundleSettings bundle;
    std::map<std::string, std::string> module_settings;
    RgbaImage default_window_icon;
    std::shared_ptr<const AssetResolver> assets;
    std::shared_ptr<const AccessControl> access;
};

} // namespace oriel
