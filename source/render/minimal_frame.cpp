#include "render/minimal_frame.h"

#include <cstring>
#include <vector>

#include "app/log.h"
#include "render/pipelines.h"
#include "render/render_context.h"

// Private copy of the writer, so that no other file's copy can clash with it.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

VkImageMemoryBarrier image_barrier(VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags source, VkAccessFlags destination) {
    VkImageMemoryBarrier barrier = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.srcAccessMask = source;
    barrier.dstAccessMask = destination;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    return barrier;
}

void prepare_frame(Vulkan_Context* vk, Render_Context* render, GPU_Frame* frame, u32 number) {
    frame->clear_color = render->clear_color;
    VkCommandBufferAllocateInfo allocate = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    allocate.commandPool = vk_thread->command_pool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    vkd.vkAllocateCommandBuffers(vk->device, &allocate, &frame->command_buffer);
    set_object_name(vk, VK_OBJECT_TYPE_COMMAND_BUFFER, frame->command_buffer, format("Frame %: Command buffer", number));

    VkDescriptorSetLayout layout = find_descriptor_set_layout("dsl:composition");
    VkDescriptorSetAllocateInfo sets = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    sets.descriptorPool = vk_thread->descriptor_pool;
    sets.descriptorSetCount = 1;
    sets.pSetLayouts = &layout;
    vkd.vkAllocateDescriptorSets(vk->device, &sets, &frame->composition_descriptor_set);
    set_object_name(vk, VK_OBJECT_TYPE_DESCRIPTOR_SET, frame->composition_descriptor_set, format("Frame %: DS Composition", number));
    VkDescriptorImageInfo sampler = {default_sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
    VkWriteDescriptorSet write = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = frame->composition_descriptor_set;
    write.dstBinding = 0;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
    write.pImageInfo = &sampler;
    vkd.vkUpdateDescriptorSets(vk->device, 1, &write, 0, nullptr);
    frame->prepared = true;
}

void record_frame(Vulkan_Context* vk, GPU_Frame* frame) {
    VkCommandBuffer cb = frame->command_buffer;
    VkExtent2D extent = vk->swapchain.extent;
    VkCommandBufferBeginInfo begin = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    vkd.vkBeginCommandBuffer(cb, &begin);

    VkClearValue clears[2] = {};
    clears[0].color = {{frame->clear_color.r, frame->clear_color.g, frame->clear_color.b, frame->clear_color.a}};
    clears[1].depthStencil = {1.0f, 0};
    VkRenderPassBeginInfo pass = {VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    pass.renderPass = vk->geometry_render_pass;
    pass.framebuffer = frame->fb_geometry;
    pass.renderArea = {{0, 0}, extent};
    pass.clearValueCount = 2;
    pass.pClearValues = clears;
    vkd.vkCmdBeginRenderPass(cb, &pass, VK_SUBPASS_CONTENTS_INLINE);
    vkd.vkCmdEndRenderPass(cb);

    pass.renderPass = vk->resolve_render_pass;
    pass.framebuffer = frame->fb_resolve;
    pass.clearValueCount = 0;
    pass.pClearValues = nullptr;
    vkd.vkCmdBeginRenderPass(cb, &pass, VK_SUBPASS_CONTENTS_INLINE);
    vkd.vkCmdEndRenderPass(cb);

    VkImageMemoryBarrier to_read = image_barrier(frame->rt_resolve.image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                                 VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT);
    vkd.vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr, 0, nullptr,
                             1, &to_read);
    VkDescriptorImageInfo resolved = {VK_NULL_HANDLE, frame->rt_resolve.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkWriteDescriptorSet write = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = frame->composition_descriptor_set;
    write.dstBinding = 1;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    write.pImageInfo = &resolved;
    vkd.vkUpdateDescriptorSets(vk->device, 1, &write, 0, nullptr);

    pass.renderPass = vk->composition_render_pass;
    pass.framebuffer = frame->fb_composition;
    vkd.vkCmdBeginRenderPass(cb, &pass, VK_SUBPASS_CONTENTS_INLINE);
    Pipeline* composition = find_pipeline("pipeline:composition");
    if (composition && composition->pipeline) {
        VkViewport viewport = {0, 0, f32(extent.width), f32(extent.height), 0, 1};
        VkRect2D scissor = {{0, 0}, extent};
        vkd.vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, composition->pipeline);
        vkd.vkCmdSetViewport(cb, 0, 1, &viewport);
        vkd.vkCmdSetScissor(cb, 0, 1, &scissor);
        vkd.vkCmdSetDepthCompareOpEXT(cb, VK_COMPARE_OP_LESS_OR_EQUAL);
        vkd.vkCmdSetDepthWriteEnableEXT(cb, VK_FALSE);
        vkd.vkCmdSetPrimitiveTopologyEXT(cb, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
        vkd.vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, composition->layout, 0, 1, &frame->composition_descriptor_set, 0, nullptr);
        vkd.vkCmdDraw(cb, 6, 1, 0, 0);
    }
    vkd.vkCmdEndRenderPass(cb);

    VkImage swapchain_image = vk->swapchain.images[vk->swapchain.current_image];
    VkImageMemoryBarrier before_copy[2] = {
        image_barrier(frame->rt_composition.image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                      VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT),
        image_barrier(swapchain_image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT)};
    vkd.vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 2,
                             before_copy);
    VkImageBlit blit = {};
    blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    blit.srcOffsets[1] = {s32(extent.width), s32(extent.height), 1};
    blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    blit.dstOffsets[1] = {s32(extent.width), s32(extent.height), 1};
    vkd.vkCmdBlitImage(cb, frame->rt_composition.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, swapchain_image,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_NEAREST);
    VkImageMemoryBarrier to_present = image_barrier(swapchain_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                                                    VK_ACCESS_TRANSFER_WRITE_BIT, 0);
    vkd.vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 0, nullptr, 1, &to_present);
    vkd.vkEndCommandBuffer(cb);
}

}  // namespace

bool draw_clear_frame(Vulkan_Context* vk, Render_Context* render) {
    GPU_Frame* frame = &render->gpu_frames[render->gpu_frame_current];
    release_frame(vk, frame);
    prepare_frame(vk, render, frame, render->gpu_frame_current + 1);
    if (!acquire_swapchain_image(vk, render, frame)) return false;
    record_frame(vk, frame);

    VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_TRANSFER_BIT;
    VkSubmitInfo submit = {VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = &frame->ready;
    submit.pWaitDstStageMask = &wait_stage;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &frame->command_buffer;
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &frame->finished;
    VkPresentInfoKHR present = {VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &frame->finished;
    present.swapchainCount = 1;
    present.pSwapchains = &vk->swapchain.handle;
    present.pImageIndices = &vk->swapchain.current_image;
    {
        std::lock_guard<std::mutex> guard(vk->sync.mutex_queue);
        vkd.vkQueueSubmit(vk->graphics_queue, 1, &submit, frame->is_rendering);
        // An out-of-date result here is caught by the next acquire.
        vkd.vkQueuePresentKHR(vk->graphics_queue, &present);
    }
    render->gpu_frame_current = (render->gpu_frame_current + 1) % Render_Context::MAX_FRAMES_IN_FLIGHT;
    return true;
}

bool write_last_frame_png(Vulkan_Context* vk, Render_Context* render, const std::string& path) {
    vkd.vkDeviceWaitIdle(vk->device);
    u32 last = (render->gpu_frame_current + Render_Context::MAX_FRAMES_IN_FLIGHT - 1) % Render_Context::MAX_FRAMES_IN_FLIGHT;
    GPU_Frame& frame = render->gpu_frames[last];
    if (!frame.prepared) {
        log_error("No frame was composed; % not written.\n", path);
        return false;
    }
    VkExtent2D extent = frame.rt_composition.extent;
    u64 size = u64(extent.width) * extent.height * 4;
    GPU_Buffer readback;
    if (!create_buffer_linear(vk, &vk->allocators.staging, size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, "Screenshot readback", &readback)) return false;

    VkCommandBuffer cb = begin_immediate_commands(vk);
    VkBufferImageCopy copy = {};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {extent.width, extent.height, 1};
    // After the blit the composition target stays in the transfer-source layout.
    vkd.vkCmdCopyImageToBuffer(cb, frame.rt_composition.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback.handle, 1, &copy);
    submit_immediately(vk, cb);

    std::vector<u8> pixels(size);
    std::memcpy(pixels.data(), readback.allocation.ptr, size);
    destroy_buffer(vk, &readback, &vk->allocators.staging, GPU_Allocator_Type::Linear);
    linear_reset(&vk->allocators.staging);
    if (!stbi_write_png(path.c_str(), int(extent.width), int(extent.height), 4, pixels.data(), int(extent.width * 4))) {
        log_error("Could not write the screenshot %.\n", path);
        return false;
    }
    log_message("Wrote the last composed frame to %.\n", path);
    return true;
}
