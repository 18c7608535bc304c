/*
 * Checks how Vulkan device types map to quality levels, how level names are parsed, and what
 * settings each level gives.
 */
#include <gtest/gtest.h>

#include "render/graphics_quality.h"

TEST(Graphics_Quality, DeviceTypesAndNames) {
    struct Case {
        VkPhysicalDeviceType type;
        Graphics_Quality expected;
    };
    // CPU, integrated and other devices get Low, a virtual GPU gets Medium, and a discrete GPU
    // gets High.
    for (Case c : {Case{VK_PHYSICAL_DEVICE_TYPE_CPU, Graphics_Quality::Low}, Case{VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, Graphics_Quality::Low},
                   Case{VK_PHYSICAL_DEVICE_TYPE_OTHER, Graphics_Quality::Low}, Case{VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU, Graphics_Quality::Medium},
                   Case{VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, Graphics_Quality::High}})
        EXPECT_EQ(quality_for_device_type(c.type), c.expected) << c.type;

    Graphics_Quality quality = Graphics_Quality::High;
    EXPECT_TRUE(parse_graphics_quality("low", &quality));
    EXPECT_EQ(quality, Graphics_Quality::Low);
    // Parsing is exact: case, empty text, unknown names and trailing spaces are refused, and a
    // refusal leaves `quality` unchanged.
    for (const char* bad : {"", "Low", "ultra", "low "}) {
        EXPECT_FALSE(parse_graphics_quality(bad, &quality)) << bad;
        EXPECT_EQ(quality, Graphics_Quality::Low);
    }

    // The full level keeps what a discrete GPU had before there were levels.
    Graphics_Settings high = graphics_settings_for(Graphics_Quality::High);
    EXPECT_EQ(high.shadow_map_size, 8192u);
    EXPECT_EQ(high.max_samples, VK_SAMPLE_COUNT_8_BIT);
    EXPECT_EQ(high.shadow_filter_radius, 1u);
    Graphics_Settings low = graphics_settings_for(Graphics_Quality::Low);
    // Low uses a smaller shadow map than High and a single sample.
    EXPECT_LT(low.shadow_map_size, high.shadow_map_size);
    EXPECT_EQ(low.max_samples, VK_SAMPLE_COUNT_1_BIT);
}
