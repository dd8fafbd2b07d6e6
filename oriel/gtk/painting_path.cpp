#include "oriel/gtk/painting_path.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <array>
#include <cstdlib>
#include <cstring>

namespace oriel::gtk {

namespace {

// Mesa reads its boolean variables this way.
bool mesa_true(std::string_view value) {
    return value == "1" || value == "true" || value == "yes" || value == "y";
}

bool has_word(const char* list, std::string_view word) {
    if (!list)
        return false;
    std::string_view rest(list);
    while (!rest.empty()) {
        std::size_t end = rest.find(' ');
        if (rest.substr(0, end) == word)
            return true;
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

std::optional<std::string> variable(const char* name) {
    if (const char* value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

} // namespace

bool renders_in_software(const GlFacts& facts) {
    if (facts.libgl_always_software && mesa_true(*facts.libgl_always_software))
        return true;
    if (facts.gallium_driver) {
        const std::string& driver = *facts.gallium_driver;
        if (driver == "llvmpipe" || driver == "softpipe" || driver == "swrast")
            return true;
    }
    return facts.devices_listed && facts.hardware_devices == 0;
}

PaintingChoice choose_painting_path(std::optional<std::string_view> forced,
                                    const std::function<GlFacts()>& facts) {
    PaintingChoice choice;
    if (forced && *forced == "1") {
        choice.path = PaintingPath::software;
        return choice;
    }
    if (forced && *forced == "0")
        return choice;
    if (forced && !forced->empty())
        choice.warning = std::string(software_painting_variable) + " is \"" + std::string(*forced) +
                         "\"; it takes 1 (software painting) or 0 (the engine's defaults), so "
                         "the painting path is chosen by the GL renderer";
    if (renders_in_software(facts()))
        choice.path = PaintingPath::software;
    return choice;
}

GlFacts read_gl_facts() {
    GlFacts facts;
    facts.libgl_always_software = variable("LIBGL_ALWAYS_SOFTWARE");
    facts.gallium_driver = variable("GALLIUM_DRIVER");
    // Listing EGL's devices loads the drivers' device lists but initialises no display and
    // creates no context, so it takes a millisecond or two.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!has_word(client, "EGL_EXT_device_enumeration") ||
        !has_word(client, "EGL_EXT_device_query"))
        return facts;
    auto query_devices =
        reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    auto device_string = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(
        eglGetProcAddress("eglQueryDeviceStringEXT"));
    if (!query_devices || !device_string)
        return facts;
    std::array<EGLDeviceEXT, 16> devices{};
    EGLint count = 0;
    if (!query_devices(static_cast<EGLint>(devices.size()), devices.data(), &count))
        return facts;
    facts.devices_listed = true;
    for (EGLint i = 0; i < count; ++i) {
        if (has_word(device_string(devices[i], EGL_EXTENSIONS), "EGL_MESA_device_software"))
            ++facts.software_devices;
        else
            ++facts.hardware_devices;
    }
    return facts;
}

void take_painting_path(PaintingPath path) {
    if (path != PaintingPath::software)
        return;
    // The web process paints its layers with the CPU and still composites them with GL: of the
    // cheaper paths this is the one where a page that is being left keeps being drawn until
    // the next one commits. Without GPU compositing the engine starts sooner and uses less,
    // but the loading page stops turning as soon as the navigation away from it begins.
    setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
}

} // namespace oriel::gtk
