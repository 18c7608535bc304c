/*
 * Builds a barrier that changes the image's layout without moving it between queue families, so
 * the caller only records it with vkCmdPipelineBarrier and its own stage masks.
 */
#pragma once
// A layout transition of a range of an image's mip levels (one array layer).
#include <vulkan/vulkan_core.h>

#include "core/types.h"

inline VkImageMemoryBarrier make_image_barrier(VkImage image, VkImageAspectFlags aspect, u32 first_level, u32 level_count, VkImageLayout from,
                                               VkImageLayout to, VkAccessFlags source_access, VkAccessFlags destination_access) {
    VkImageMemoryBarrier barrier = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.srcAccessMask = source_access;
    barrier.dstAccessMask = destination_access;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    // The fields are the aspect, the first mip and the mip count, then base array layer 0 and a
    // single layer.
    barrier.subresourceRange = {aspect, first_level, level_count, 0, 1};
    return barrier;
}
