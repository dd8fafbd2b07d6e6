#include "oriel/gtk/painting_path.h"

#include <gtest/gtest.h>

namespace oriel::gtk {
namespace {

GlFacts devices(int hardware, int software) {
    GlFacts facts;
    facts.devices_listed = true;
    facts.hardware_devices = hardware;
    facts.software_devices = software;
    return facts;
}

GlFacts with_mesa(GlFacts facts, const char* always_software, const char* gallium) {
    if (always_software)
        facts.libgl_always_software = always_software;
    if (gallium)
        facts.gallium_driver = gallium;
    return facts;
}

struct SoftwareCase {
    const char* name;
    GlFacts facts;
    bool software;
};

class RendersInSoftware : public testing::TestWithParam<SoftwareCase> {};

TEST_P(RendersInSoftware, FromTheFacts) {
    EXPECT_EQ(renders_in_software(GetParam().facts), GetParam().software);
}

INSTANTIATE_TEST_SUITE_P(
    Facts, RendersInSoftware,
    testing::Values(
        SoftwareCase{"only_the_software_device", devices(0, 1), true},
        SoftwareCase{"no_device_at_all", devices(0, 0), true},
        SoftwareCase{"a_gpu", devices(1, 1), false},
        SoftwareCase{"a_gpu_without_mesa", devices(1, 0), false},
        SoftwareCase{"nothing_known", GlFacts{}, false},
        SoftwareCase{"mesa_told_to", with_mesa(devices(1, 1), "1", nullptr), true},
        SoftwareCase{"mesa_told_true", with_mesa(devices(1, 1), "true", nullptr), true},
        SoftwareCase{"mesa_told_not_to", with_mesa(devices(1, 1), "0", nullptr), false},
        SoftwareCase{"llvmpipe_asked_for", with_mesa(devices(1, 1), nullptr, "llvmpipe"), true},
        SoftwareCase{"softpipe_asked_for", with_mesa(GlFacts{}, nullptr, "softpipe"), true},
        SoftwareCase{"hardware_driver_asked_for", with_mesa(devices(1, 1), nullptr, "radeonsi"),
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

struct ChoiceCase {
    const char* name;
    std::optional<std::string_view> forced;
    GlFacts facts;
    PaintingPath path;
    bool warns;
};

class ChoosePaintingPath : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoosePaintingPath, ByTheUserThenTheRenderer) {
    const ChoiceCase& c = GetParam();
    bool asked = false;
    PaintingChoice choice = choose_painting_path(c.forced, [&] {
        asked = true;
        return c.facts;
    });
    EXPECT_EQ(choice.path, c.path);
    EXPECT_EQ(!choice.warning.empty(), c.warns) << choice.warning;
    // The machine is looked at only when the user has not decided.
    EXPECT_EQ(asked, !c.forced || (*c.forced != "0" && *c.forced != "1"));
}

INSTANTIATE_TEST_SUITE_P(
    Choices, ChoosePaintingPath,
    testing::Values(
        ChoiceCase{"detected_software", std::nullopt, devices(0, 1), PaintingPath::software, false},
        ChoiceCase{"detected_gpu", std::nullopt, devices(1, 1), PaintingPath::engine_defaults,
                   false},
        ChoiceCase{"forced_software_on_a_gpu", "1", devices(1, 1), PaintingPath::software, false},
        ChoiceCase{"forced_defaults_in_software", "0", devices(0, 1), PaintingPath::engine_defaults,
                   false},
        ChoiceCase{"empty_is_unset", "", devices(0, 1), PaintingPath::software, false},
        ChoiceCase{"unknown_value_warns_and_detects", "yes", devices(0, 1), PaintingPath::software,
                   true},
        ChoiceCase{"unknown_value_on_a_gpu", "2", devices(1, 0), PaintingPath::engine_defaults,
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace oriel::gtk
