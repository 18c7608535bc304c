/*
 * Maps each quality level to concrete rendering settings, picks a default level from the device
 * type, and converts levels to and from their names. High is exactly the defaults of
 * Graphics_Settings; the other levels override only what they lower.
 */
#include "render/graphics_quality.h"

#include <algorithm>

Graphics_Settings graphics_settings_for(Graphics_Quality quality) {
    Graphics_Settings settings;
    settings.quality = quality;
    switch (quality) {
        case Graphics_Quality::Low:
            settings.shadow_map_size = 2048;
            settings.max_samples = VK_SAMPLE_COUNT_1_BIT;
            settings.shadow_filter_radius = 0;
            settings.scene_color_format = VK_FORMAT_R8G8B8A8_UNORM;
            settings.max_anisotropy = 1;
            settings.draw_into_swapchain = true;
            break;
        // Medium keeps the half-float scene target and still draws through the composition pass.
        case Graphics_Quality::Medium:
            settings.shadow_map_size = 4096;
            settings.max_samples = VK_SAMPLE_COUNT_4_BIT;
            settings.shadow_filter_radius = 1;
            settings.max_anisotropy = 4;
            break;
        case Graphics_Quality::High:
            break;
    }
    return settings;
}

VkExtent2D scaled_scene_extent(VkExtent2D window, f32 render_scale) {
    // Rounds to the nearest pixel and never goes below one: 1920 at 0.75 gives 1440, 1 at 0.5
    // gives 0.5 + 0.5 = 1, and 0 becomes 1.
    auto scaled = [&](u32 size) { return std::max(u32(f32(size) * render_scale + 0.5f), 1u); };
    return {scaled(window.width), scaled(window.height)};
}

Graphics_Quality quality_for_device_type(VkPhysicalDeviceType type) {
    switch (type) {
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return Graphics_Quality::High;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return Graphics_Quality::Medium;
        default: return Graphics_Quality::Low;  // CPU, integrated, or unknown
    }
}

// Matching is exact against graphics_quality_name, so "Low" or " low" are refused.
bool parse_graphics_quality(std::string_view text, Graphics_Quality* quality) {
    for (Graphics_Quality q : {Graphics_Quality::Low, Graphics_Quality::Medium, Graphics_Quality::High})
        if (text == graphics_quality_name(q)) {
            *quality = q;
            return true;
        }
    return false;
}

const char* graphics_quality_name(Graphics_Quality quality) {
    switch (quality) {
        case Graphics_Quality::Low: return "low";
        case Graphics_Quality::Medium: return "medium";
        case Graphics_Quality::High: return "high";
    }
    // A value outside the enum is named as the highest level.
    return "high";
}
