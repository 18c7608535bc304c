/*
 * Gives frame_extras members that record nothing, so the renderer can call each of them before
 * start-up sets real ones.
 */
#include "render/frame_extras.h"

namespace {

void record_nothing(VkCommandBuffer, VkDescriptorSet, u32) {}
void draw_no_batch(VkCommandBuffer, Sprite_Batch*, VkDescriptorSet, u32) {}
void follow_nothing(Vulkan_Context*) {}

}  // namespace

Frame_Extras no_frame_extras() { return {record_nothing, record_nothing, draw_no_batch, follow_nothing}; }

Frame_Extras frame_extras = no_frame_extras();
