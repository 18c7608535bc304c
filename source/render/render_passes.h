#pragma once
// The four render passes: shadow, geometry, resolve and composition, and the
// pieces other passes (the editor's picking) are made of.
#include <vulkan/vulkan_core.h>

#include "core/types.h"

struct Vulkan_Context;

bool create_render_passes(Vulkan_Context* vk);

// An attachment whose stencil is neither loaded nor stored.
VkAttachmentDescription render_pass_attachment(VkFormat format, VkSampleCountFlagBits samples, VkAttachmentLoadOp load,
                                               VkAttachmentStoreOp store, VkImageLayout initial, VkImageLayout final_layout);
VkSubpassDependency subpass_dependency(u32 source, u32 destination, VkPipelineStageFlags source_stages,
                                       VkPipelineStageFlags destination_stages, VkAccessFlags source_access,
                                       VkAccessFlags destination_access, bool by_region);
// A pass of one subpass, named for the debugger; a failure is logged with the name.
bool make_render_pass(Vulkan_Context* vk, const char* name, const VkAttachmentDescription* attachments, u32 attachment_count,
                      const VkSubpassDescription& subpass, const VkSubpassDependency* dependencies, u32 dependency_count,
                      VkRenderPass* pass);
