#pragma once
// Object picking: an off-screen pass draws every mesh and brush entity with its id
// (entity index + 1) into an integer image, and the texel under the mouse is
// copied into a small host-readable buffer that the next frame reads.
#include <vulkan/vulkan_core.h>

#include "core/math.h"
#include "render/gpu_types.h"
#include "render/vulkan_context.h"

struct Picking_Resources {
    Render_Target color;  // R32G32_UINT, ends in the transfer-source layout
    Render_Target depth;  // D32_SFLOAT
    VkRenderPass render_pass = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    GPU_Buffer readback;  // 8 bytes, "Picking readback buffer"
    bool has_pipeline = false;
};

// The render pass, the readback buffer, "pipeline:picking" and the surface-sized targets.
bool create_picking_resources(Vulkan_Context* vk);
// Makes the targets anew at the swapchain's size; no frame may be using the old ones.
void recreate_picking_targets(Vulkan_Context* vk);

// The 64-bit id of an entity index, split as the picking shader takes it.
void picking_ids(u64 entity_index, u32* entity_id_1, u32* entity_id_2);
// Records the pass when a pick was asked for and the mouse lies inside the image
// (mouse in pixels, origin top left); true when it was recorded.
bool record_picking(VkCommandBuffer cb, VkDescriptorSet frame_set, u32 camera_offset, Vector2 mouse);
// The id the last recorded pass found under the mouse, after the queue has gone idle:
// 0 for the background.
u64 read_picked_id(Vulkan_Context* vk);
