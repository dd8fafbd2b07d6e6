#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace oriel::gtk {

// What this process can learn about the GL renderer the engine will get, without creating a
// GL context (which costs as much as the engine's own set-up).
struct GlFacts {
    // Whether the EGL library could list its devices at all; if not, nothing is known.
    bool devices_listed = false;
    // Devices that a hardware driver serves, and devices that render in software (Mesa's
    // software device: llvmpipe, softpipe or swrast).
    int hardware_devices = 0;
    int software_devices = 0;
    // Mesa's own switches, which send every context to a software renderer.
    std::optional<std::string> libgl_always_software;
    std::optional<std::string> gallium_driver;
};

// Whether GL renders in software on this machine: Mesa told to, or no hardware device to
// render on (which includes no GL at all). Unknown is not software.
bool renders_in_software(const GlFacts& facts);

// The variable with which a user forces the choice: 1 for the software path, 0 for the
// engine's defaults.
inline constexpr const char* software_painting_variable = "ORIEL_SOFTWARE_PAINTING";

enum class PaintingPath { engine_defaults, software };

struct PaintingChoice {
    PaintingPath path = PaintingPath::engine_defaults;
    // Set when the user's value of the variable was not understood and detection decided.
    std::string warning;
};

// The painting path to take: the user's choice where they made one, otherwise the software
// path exactly when GL renders in software. `facts` is asked only when the user chose nothing.
PaintingChoice choose_painting_path(std::optional<std::string_view> forced,
                                    const std::function<GlFacts()>& facts);

// Reads the facts of this machine (EGL's device list and Mesa's variables).
GlFacts read_gl_facts();

// Takes the software path by the engine's own variables, which must be set before the engine
// starts; a value the user set already is kept.
void take_painting_path(PaintingPath path);

} // namespace oriel::gtk
