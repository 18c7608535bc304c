#pragma once
// The four render passes: shadow, geometry, resolve and composition.
struct Vulkan_Context;

bool create_render_passes(Vulkan_Context* vk);
