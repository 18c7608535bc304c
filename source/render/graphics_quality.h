#pragma once
// Graphics quality levels: what each one costs the device, and which one a device
// gets when the player does not choose.
#include <string_view>

#include <vulkan/vulkan_core.h>

#include "core/types.h"

enum class Graphics_Quality : u8 { Low = 0, Medium = 1, High = 2 };

struct Graphics_Settings {
    Graphics_Quality quality = Graphics_Quality::High;
    u32 shadow_map_size = 8192;                                // texels per side
    VkSampleCountFlagBits max_samples = VK_SAMPLE_COUNT_8_BIT;  // the most the frame asks for
    u32 shadow_filter_radius = 1;                              // 0: one tap, 1: 3 x 3 taps
    // The scene's colour target: half floats keep highlights for the tone curve;
    // eight bits per channel are far cheaper to write and read on a CPU device.
    VkFormat scene_color_format = VK_FORMAT_R16G16B16A16_SFLOAT;
    // Texture filtering: the most anisotropy asked of the sampler (at most the
    // device's limit); 1 turns it off. Each extra step is another filtered tap.
    f32 max_anisotropy = 16;
    // The 3-D scene's share of the window's width and height (0.5 to 1), the same
    // at every level; text and sprites are drawn at the full size.
    f32 render_scale = 1;
    // The frame drawn straight into the window's image: its shaders apply the tone
    // curve, and the composition pass and the copy into the window are skipped
    // (two full-screen passes that cost a CPU device about a quarter of the frame).
    // Only with eight-bit targets, where the composition is the curve alone.
    bool draw_into_swapchain = false;
};

// The size the 3-D scene is drawn at for a window of `window`.
VkExtent2D scaled_scene_extent(VkExtent2D window, f32 render_scale);

Graphics_Settings graphics_settings_for(Graphics_Quality quality);

// A CPU or integrated device gets the light level, a discrete GPU the full one.
Graphics_Quality quality_for_device_type(VkPhysicalDeviceType type);

// "low", "medium" or "high"; false for anything else.
bool parse_graphics_quality(std::string_view text, Graphics_Quality* quality);
const char* graphics_quality_name(Graphics_Quality quality);
