#pragma once
// A frame with no commands (the clear colour through every pass), and the
// screenshot of the last composed frame.
#include <string>

struct Vulkan_Context;
struct Render_Context;

// Draws the current frame with every command list empty. False when the frame
// was skipped (the swapchain had to be recreated).
bool draw_clear_frame(Vulkan_Context* vk, Render_Context* render);
// Waits for the device, then writes the composition target of the last presented
// frame as an RGBA PNG.
bool write_last_frame_png(Vulkan_Context* vk, Render_Context* render, const std::string& path);
