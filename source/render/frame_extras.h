#pragma once
// What other modules record into a frame, handed to the renderer once at start-up:
// the editor's overlays and picking pass, the 2-D sprite batches, and targets that
// follow the swapchain's size.
#include <vulkan/vulkan_core.h>

#include "core/types.h"

struct Sprite_Batch;
struct Vulkan_Context;

struct Frame_Extras {
    // Drawn after the scene while the cursor is free; the frame set and the world
    // camera's offset in it.
    void (*draw_editor_overlays)(VkCommandBuffer command_buffer, VkDescriptorSet frame_set, u32 camera_offset) = nullptr;
    // After the main passes, with the same frame set and camera offset.
    void (*record_picking_pass)(VkCommandBuffer command_buffer, VkDescriptorSet frame_set, u32 camera_offset) = nullptr;
    // Uploads a sprite batch's vertices into the frame and draws it.
    void (*draw_sprite_batch)(VkCommandBuffer command_buffer, Sprite_Batch* batch, VkDescriptorSet frame_set, u32 camera_offset) = nullptr;
    // After the surface-sized targets were made anew, with no frame in flight.
    void (*render_targets_recreated)(Vulkan_Context* vk) = nullptr;
};

// Until start-up hands over the program's, every member records nothing, on purpose.
extern Frame_Extras frame_extras;

// Members that do nothing: for a renderer without an editor or 2-D drawing.
Frame_Extras no_frame_extras();
