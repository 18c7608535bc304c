#pragma once
// Descriptor sets that live as long as their owner (a texture's image, the
// composition sampler): drawn from a chain of pools that grows when one is full.
#include <vulkan/vulkan_core.h>

struct Vulkan_Context;

// Allocates one set of `layout` from this thread's lasting pools, adding a pool
// when the current one has no room. Returns false (and logs) when no pool can
// give one; `*pool` names the pool the set came from.
bool allocate_lasting_set(Vulkan_Context* vk, VkDescriptorSetLayout layout, VkDescriptorSet* set, VkDescriptorPool* pool);
