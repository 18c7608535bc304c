/*
 * Keeps a per-thread chain of descriptor pools for sets that outlive a frame. allocate_lasting_set
 * draws from the newest pool, and when Vulkan reports that pool out of room it adds another
 * through add_lasting_pool and tries once more. In this file, pools are only ever appended to
 * vk_thread->lasting_descriptor_pools.
 */
#include "render/descriptor_pools.h"

#include "core/log.h"
#include "render/vulkan_context.h"

namespace {

// Sized for textures: one sampled image per set.
constexpr u32 SETS_PER_LASTING_POOL = 256;

// Each pool holds up to SETS_PER_LASTING_POOL sets and that many descriptors of each of the three
// image kinds; the free bit lets single sets be freed, which needs the pool the caller is told of.
bool add_lasting_pool(Vulkan_Context* vk) {
    VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, SETS_PER_LASTING_POOL},
                                    {VK_DESCRIPTOR_TYPE_SAMPLER, SETS_PER_LASTING_POOL},
                                    {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, SETS_PER_LASTING_POOL}};
    VkDescriptorPoolCreateInfo info = {VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    info.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    info.maxSets = SETS_PER_LASTING_POOL;
    info.poolSizeCount = u32(sizeof sizes / sizeof sizes[0]);
    info.pPoolSizes = sizes;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkResult result = vkd.vkCreateDescriptorPool(vk->device, &info, &vk->vk_allocator, &pool);
    if (result != VK_SUCCESS) {
        log_in_section(LOG_SECTION_VULKAN, ERROR, "could not create a descriptor pool (error %)\n", s32(result));
        return false;
    }
    vk_thread->lasting_descriptor_pools.push_back(pool);
    return true;
}

}  // namespace

bool allocate_lasting_set(Vulkan_Context* vk, VkDescriptorSetLayout layout, VkDescriptorSet* set, VkDescriptorPool* pool) {
    *set = VK_NULL_HANDLE;
    *pool = VK_NULL_HANDLE;
    // A null layout or missing thread state fails without logging.
    if (!layout || !vk_thread) return false;
    std::vector<VkDescriptorPool>& pools = vk_thread->lasting_descriptor_pools;
    // The newest pool first; a full one is left behind for good, so each pool is
    // tried until it fills once and then never again.
    for (int attempt = 0; attempt < 2; attempt += 1) {
        if (pools.empty() && !add_lasting_pool(vk)) return false;
        VkDescriptorSetAllocateInfo info = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        info.descriptorPool = pools.back();
        info.descriptorSetCount = 1;
        info.pSetLayouts = &layout;
        VkResult result = vkd.vkAllocateDescriptorSets(vk->device, &info, set);
        if (result == VK_SUCCESS) {
            *pool = pools.back();
            return true;
        }
        *set = VK_NULL_HANDLE;
        if (result != VK_ERROR_OUT_OF_POOL_MEMORY && result != VK_ERROR_FRAGMENTED_POOL) {
            log_in_section(LOG_SECTION_VULKAN, ERROR, "could not allocate a descriptor set (error %)\n", s32(result));
            return false;
        }
        // The second attempt draws from the pool just added; if even that one has no room, the
        // loop ends and the failure is logged below, while any other error ends at once.
        if (!add_lasting_pool(vk)) return false;
    }
    log_in_section(LOG_SECTION_VULKAN, ERROR, "a new descriptor pool could not give a descriptor set\n");
    return false;
}
