/*
 * Builds the renderer's Vulkan render passes and stores their handles in vk.
 * render_pass_attachment and subpass_dependency fill plain structs, and make_render_pass turns
 * them into a pass of exactly one subpass, naming it for debuggers. create_render_passes builds
 * shadow, geometry, resolve and composition in that order, and makes the resolve pass only when
 * the device sample count is above one. The passes are chained through their layouts: the geometry
 * pass leaves its colour attachment in COLOR_ATTACHMENT_OPTIMAL, and the resolve pass expects that
 * same layout as its starting one, so the two must change together.
 */
#include "render/render_passes.h"

#include "core/log.h"
#include "render/vulkan_context.h"

VkAttachmentDescription render_pass_attachment(VkFormat format, VkSampleCountFlagBits samples, VkAttachmentLoadOp load, VkAttachmentStoreOp store,
                                   VkImageLayout initial, VkImageLayout final_layout) {
    // Zero-initialised, so fields this helper does not set, such as flags, stay 0.
    VkAttachmentDescription a = {};
    a.format = format;
    a.samples = samples;
    a.loadOp = load;
    a.storeOp = store;
    // Stencil is never loaded or stored, so a combined depth-stencil format keeps no stencil data
    // across a pass.
    a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    a.initialLayout = initial;
    a.finalLayout = final_layout;
    return a;
}

VkSubpassDependency subpass_dependency(u32 source, u32 destination, VkPipelineStageFlags source_stages, VkPipelineStageFlags destination_stages,
                               VkAccessFlags source_access, VkAccessFlags destination_access, bool by_region) {
    VkSubpassDependency d = {};
    d.srcSubpass = source;
    d.dstSubpass = destination;
    d.srcStageMask = source_stages;
    d.dstStageMask = destination_stages;
    d.srcAccessMask = source_access;
    d.dstAccessMask = destination_access;
    // With by_region the destination may start on a pixel region once the source has finished that
    // region, rather than waiting for the whole attachment.
    d.dependencyFlags = by_region ? VK_DEPENDENCY_BY_REGION_BIT : 0;
    return d;
}

bool make_render_pass(Vulkan_Context* vk, const char* name, const VkAttachmentDescription* attachments, u32 attachment_count,
               const VkSubpassDescription& subpass, const VkSubpassDependency* dependencies, u32 dependency_count, VkRenderPass* pass) {
    VkRenderPassCreateInfo info = {VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    info.attachmentCount = attachment_count;
    info.pAttachments = attachments;
    // Exactly one subpass; callers needing more cannot use this helper.
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = dependency_count;
    info.pDependencies = dependencies;
    VkResult result = vkd.vkCreateRenderPass(vk->device, &info, &vk->vk_allocator, pass);
    if (result != VK_SUCCESS) {
        // The raw VkResult is logged as a number next to the pass name, so a log line shows which
        // of the passes failed.
        log_in_section(LOG_SECTION_VULKAN, ERROR, "could not create the % render pass (error %)\n", name, s32(result));
        return false;
    }
    // Runs only on success, so *pass is a valid handle whenever the name is attached.
    set_object_name(vk, VK_OBJECT_TYPE_RENDER_PASS, *pass, name);
    return true;
}

namespace {

const VkAccessFlags COLOR_ACCESS = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
const VkAccessFlags DEPTH_ACCESS = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;

}  // namespace

// Returns false at the first pass that fails; passes already built stay in vk. With one sample,
// resolve_render_pass is left untouched.
bool create_render_passes(Vulkan_Context* vk) {
    const VkFormat color = scene_target_format(*vk);
    const VkFormat depth = Vulkan_Context::DEPTH_FRAMEBUFFER_FORMAT;
    const VkSampleCountFlagBits samples = vk->sample_count;

    {
        // The shadow map is single-sampled whatever the scene's sample count. Its layout starts
        // UNDEFINED because the clear overwrites every texel, so nothing from the previous frame
        // has to survive.
        VkAttachmentDescription attachments[] = {render_pass_attachment(depth, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE,
                                                            VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL)};
        VkAttachmentReference depth_ref = {0, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
        VkSubpassDescription subpass = {};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.pDepthStencilAttachment = &depth_ref;
        // Depth writes of this frame's shadow pass must wait until earlier reads of the same
        // image, such as a previous frame sampling it, have finished.
        VkSubpassDependency dependencies[] = {subpass_dependency(VK_SUBPASS_EXTERNAL, 0, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT,
                                                         VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT, VK_ACCESS_MEMORY_READ_BIT, DEPTH_ACCESS, true)};
        if (!make_render_pass(vk, "shadow", attachments, 1, subpass, dependencies, 1, &vk->shadow_render_pass)) return false;
    }
    {
        // Both attachments share the scene sample count, because Vulkan requires every attachment
        // of a subpass to have the same sample count. Both are stored so the resolve or
        // composition pass can read them afterwards.
        VkAttachmentDescription attachments[] = {
            render_pass_attachment(color, samples, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED,
                       VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL),
            render_pass_attachment(depth, samples, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED,
                       VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL)};
        VkAttachmentReference color_ref = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        VkAttachmentReference depth_ref = {1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
        VkSubpassDescription subpass = {};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = 1;
        subpass.pColorAttachments = &color_ref;
        subpass.pDepthStencilAttachment = &depth_ref;
        VkSubpassDependency dependencies[] = {
            // Colour output as a source too: drawn into a swapchain image, the image's
            // layout change must wait for the acquire, which the submit waits for there.
            subpass_dependency(VK_SUBPASS_EXTERNAL, 0, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                       VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_MEMORY_READ_BIT, COLOR_ACCESS, true),
            subpass_dependency(VK_SUBPASS_EXTERNAL, 0, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT,
                       VK_ACCESS_MEMORY_READ_BIT, DEPTH_ACCESS, true)};
        if (!make_render_pass(vk, "geometry", attachments, 2, subpass, dependencies, 2, &vk->geometry_render_pass)) return false;
    }
    // With one sample the composition reads the geometry target itself: there is
    // nothing to resolve.
    if (samples != VK_SAMPLE_COUNT_1_BIT) {
        // LOAD keeps what the geometry pass drew. DONT_CARE on store drops the multisampled data
        // once it has been averaged into attachment 1, which is all later passes read. The initial
        // layout must match the geometry pass's final colour layout.
        VkAttachmentDescription attachments[] = {
            render_pass_attachment(color, samples, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_DONT_CARE, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                       VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL),
            render_pass_attachment(color, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED,
                       VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)};
        VkAttachmentReference color_ref = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        VkAttachmentReference resolve_ref = {1, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        VkSubpassDescription subpass = {};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = 1;
        subpass.pColorAttachments = &color_ref;
        // The resolve happens at the end of the subpass, so a render pass that records no draws
        // still fills attachment 1.
        subpass.pResolveAttachments = &resolve_ref;
        const VkPipelineStageFlags output = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        VkSubpassDependency dependencies[] = {subpass_dependency(VK_SUBPASS_EXTERNAL, 0, output, output, COLOR_ACCESS, COLOR_ACCESS, true),
                                              subpass_dependency(0, VK_SUBPASS_EXTERNAL, output, output, COLOR_ACCESS, COLOR_ACCESS, false)};
        if (!make_render_pass(vk, "resolve", attachments, 2, subpass, dependencies, 2, &vk->resolve_render_pass)) return false;
    }
    {
        // Uses its own fixed format, not the scene format. Because the load op is DONT_CARE,
        // whatever the composition draw does not cover is undefined.
        VkAttachmentDescription attachments[] = {render_pass_attachment(Vulkan_Context::COMPOSITION_FRAMEBUFFER_FORMAT, VK_SAMPLE_COUNT_1_BIT,
                                                            VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED,
                                                            VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)};
        VkAttachmentReference color_ref = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        VkSubpassDescription subpass = {};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = 1;
        subpass.pColorAttachments = &color_ref;
        const VkPipelineStageFlags output = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        // There is no incoming dependency: with nothing loaded, only the hand-off of the written
        // image to later work needs ordering.
        VkSubpassDependency dependencies[] = {subpass_dependency(0, VK_SUBPASS_EXTERNAL, output, output, COLOR_ACCESS, COLOR_ACCESS, false)};
        if (!make_render_pass(vk, "composition", attachments, 1, subpass, dependencies, 1, &vk->composition_render_pass)) return false;
    }
    return true;
}
