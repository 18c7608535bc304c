#pragma once
// Writing one binding of a descriptor set.
#include <vulkan/vulkan_core.h>

#include "render/vulkan_commands.h"
#include "render/vulkan_context.h"

// A sampler, a sampled image (in the shader-read-only layout) or both.
inline void write_image_descriptor(Vulkan_Context* vk, VkDescriptorSet set, u32 binding, VkDescriptorType type, VkSampler sampler, VkImageView view) {
    VkDescriptorImageInfo info = {sampler, view, view ? VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_UNDEFINED};
    VkWriteDescriptorSet write = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = set;
    write.dstBinding = binding;
    write.descriptorCount = 1;
    write.descriptorType = type;
    write.pImageInfo = &info;
    vkd.vkUpdateDescriptorSets(vk->device, 1, &write, 0, nullptr);
}
