#pragma once
// A frame with no scene: clear, resolve, compose and present. It stands in for
// the full frame until scene drawing exists, and exercises every pass but shadows.
#include <string>

struct Vulkan_Context;
struct Render_Context;

// Prepares, records, submits and presents the current frame. False when the frame
// was skipped (minimised window, or the swapchain had to be recreated).
bool draw_clear_frame(Vulkan_Context* vk, Render_Context* render);
// Waits for the device, then writes the composition target of the last presented
// frame as an RGBA PNG.
bool write_last_frame_png(Vulkan_Context* vk, Render_Context* render, const std::string& path);
