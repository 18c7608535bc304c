/*
 * Picks editor objects on the GPU. A separate render pass draws every mesh and brush entity,
 * writing its slot index plus one as two 32-bit halves into an R32G32_UINT target. The single
 * texel under the mouse is then copied into an 8-byte buffer that is read through its mapped
 * pointer. record_picking records this work into a command buffer. After submission,
 * read_picked_id waits for the graphics queue and returns the raw eight bytes, where the cleared 0
 * means nothing was hit. The targets take the swapchain's extent, and recreate_picking_targets
 * does nothing until create_picking_resources has made the render pass.
 */
#include "editor/picking.h"

#include <cstring>
#include <mutex>

#include "core/log.h"
#include "render/brush_mesh.h"
#include "render/mesh.h"
#include "entity/world.h"
#include "render/gpu_buffer.h"
#include "render/pipelines.h"
#include "render/render_passes.h"
#include "render/render_context.h"
#include "render/vulkan_commands.h"

namespace {

// State shared by every function in this file.
Picking_Resources picking;

// Two 32-bit channels together hold a 64-bit id per pixel.
constexpr VkFormat PICKING_FORMAT = VK_FORMAT_R32G32_UINT;

struct PUSH_Picking {
    Matrix4 transform;
    u32 entity_id_1 = 0;
    u32 entity_id_2 = 0;
};
// A 4x4 float matrix (64 bytes) plus two u32 values gives 72 bytes. The whole struct is pushed in
// one call, so its size is checked.
static_assert(sizeof(PUSH_Picking) == 72);

bool create_picking_render_pass(Vulkan_Context* vk) {
    // The color target ends in TRANSFER_SRC_OPTIMAL so the copy after the pass can read it with no
    // further layout change. Depth is cleared and then discarded.
    VkAttachmentDescription attachments[2] = {
        render_pass_attachment(PICKING_FORMAT, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE,
                               VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL),
        render_pass_attachment(Vulkan_Context::DEPTH_FRAMEBUFFER_FORMAT, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR,
                               VK_ATTACHMENT_STORE_OP_DONT_CARE, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL)};
    VkAttachmentReference color = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkAttachmentReference depth = {1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass = {};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &color;
    subpass.pDepthStencilAttachment = &depth;
    VkSubpassDependency dependencies[2] = {
        // The previous pick's copy has read the image before this pass writes it again.
        subpass_dependency(VK_SUBPASS_EXTERNAL, 0, VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
                           VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT,
                           VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                           VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                               VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                           false),
        // The copy into the readback buffer waits for the ids.
        subpass_dependency(0, VK_SUBPASS_EXTERNAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                           VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT, false)};
    return make_render_pass(vk, "Picking render pass", attachments, 2, subpass, dependencies, 2, &picking.render_pass);
}

void destroy_picking_targets(Vulkan_Context* vk) {
    destroy_framebuffer(vk, &picking.framebuffer);
    destroy_target(vk, &picking.color);
    destroy_target(vk, &picking.depth);
}

void draw_pickable(VkCommandBuffer cb, const Pipeline* pipeline, const Mesh& mesh, const Transform& transform, u64 index) {
    // Meshes without uploaded buffers or indices are skipped.
    if (!mesh.vertex_buffer.handle || !mesh.index_buffer.handle || mesh.index_count == 0) return;
    PUSH_Picking push;
    // Only translation and rotation are applied; the transform's scale, if it has one, plays no
    // part here.
    push.transform = matrix_translation(transform.position) * matrix_rotation(transform.rotation);
    picking_ids(index, &push.entity_id_1, &push.entity_id_2);
    vkd.vkCmdPushConstants(cb, pipeline->layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof push, &push);
    VkDeviceSize offset = 0;
    vkd.vkCmdBindVertexBuffers(cb, 0, 1, &mesh.vertex_buffer.handle, &offset);
    vkd.vkCmdBindIndexBuffer(cb, mesh.index_buffer.handle, 0, VK_INDEX_TYPE_UINT32);
    vkd.vkCmdDrawIndexed(cb, mesh.index_count, 1, 0, 0, 0);
}

}  // namespace

void picking_ids(u64 entity_index, u32* entity_id_1, u32* entity_id_2) {
    // The +1 keeps slot 0 apart from the cleared value 0. Index 5 gives id 6, with halves 0 and 6;
    // index 2^32 gives halves 1 and 1.
    u64 id = entity_index + 1;
    *entity_id_1 = u32(id >> 32);
    *entity_id_2 = u32(id & 0xFFFFFFFFu);
}

void recreate_picking_targets(Vulkan_Context* vk) {
    // Before create_picking_resources has made the render pass, this does nothing.
    if (!picking.render_pass) return;
    destroy_picking_targets(vk);
    VkExtent2D extent = vk->swapchain.extent;
    if (!create_target(vk, &picking.color, PICKING_FORMAT, VK_SAMPLE_COUNT_1_BIT,
                       VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT, extent, "Picking ids")) {
        log_error("Could not create color texture for editor picking. This will break object selection in editor.");
        // On failure the framebuffer stays null, so record_picking returns false until a later
        // recreate succeeds.
        return;
    }
    if (!create_target(vk, &picking.depth, Vulkan_Context::DEPTH_FRAMEBUFFER_FORMAT, VK_SAMPLE_COUNT_1_BIT,
                       VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, extent, "Picking depth")) {
        log_error("Could not create depth texture for editor picking. This will break object selection in editor.");
        return;
    }
    create_framebuffer(vk, picking.render_pass, {picking.color.view, picking.depth.view}, extent, &picking.framebuffer);
}

bool create_picking_resources(Vulkan_Context* vk) {
    if (!vk->device || !create_picking_render_pass(vk)) return false;
    // A missing readback buffer is only logged. record_picking and read_picked_id check it
    // themselves.
    if (!create_buffer(vk, &vk->allocators.shared, 8, VK_BUFFER_USAGE_TRANSFER_DST_BIT, "Picking readback buffer", &picking.readback))
        log_in_section(LOG_SECTION_VULKAN, ERROR, "could not create the picking readback buffer\n");
    create_picking_pipeline(vk, picking.render_pass);
    const Pipeline* pipeline = find_pipeline("pipeline:picking");
    // record_picking still looks the pipeline up on each call.
    picking.has_pipeline = pipeline && pipeline->pipeline;
    recreate_picking_targets(vk);
    return true;
}

bool record_picking(VkCommandBuffer cb, VkDescriptorSet frame_set, u32 camera_offset, Vector2 mouse) {
    const Pipeline* pipeline = find_pipeline("pipeline:picking");
    // Without a target, readback buffer or pipeline, nothing is recorded and the caller learns so
    // from false.
    if (!picking.framebuffer || !picking.readback.handle || !pipeline || !pipeline->pipeline) return false;
    VkExtent2D extent = picking.color.extent;
    // Written as a negated conjunction so a NaN coordinate is also rejected, because every
    // comparison with NaN is false.
    if (!(mouse.x >= 0 && mouse.y >= 0 && mouse.x < f32(extent.width) && mouse.y < f32(extent.height))) return false;

    VkClearValue clears[2] = {};
    clears[0].color.uint32[0] = 0;
    clears[0].color.uint32[1] = 0;
    clears[1].depthStencil = {1.0f, 0};
    VkRenderPassBeginInfo pass = {VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    pass.renderPass = picking.render_pass;
    pass.framebuffer = picking.framebuffer;
    pass.renderArea = {{0, 0}, extent};
    pass.clearValueCount = 2;
    pass.pClearValues = clears;
    vkd.vkCmdBeginRenderPass(cb, &pass, VK_SUBPASS_CONTENTS_INLINE);
    // The negative height with y starting at the bottom flips Y, so image rows match window
    // coordinates for the copy at the mouse position.
    VkViewport viewport = {0, f32(extent.height), f32(extent.width), -f32(extent.height), 0, 1};
    VkRect2D scissor = {{0, 0}, extent};
    vkd.vkCmdSetViewport(cb, 0, 1, &viewport);
    vkd.vkCmdSetScissor(cb, 0, 1, &scissor);
    // These dynamic states are set on every record, before the first draw.
    vkd.vkCmdSetDepthCompareOpEXT(cb, VK_COMPARE_OP_LESS_OR_EQUAL);
    vkd.vkCmdSetDepthWriteEnableEXT(cb, VK_TRUE);
    vkd.vkCmdSetPrimitiveTopologyEXT(cb, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
    vkd.vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->pipeline);
    vkd.vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->layout, 0, 1, &frame_set, 1, &camera_offset);
    // Meshes are drawn first and brushes second. With LESS_OR_EQUAL a brush wins a tie at equal
    // depth.
    for (int pass_type = 0; pass_type < 2; pass_type += 1)
        for (u64 id = 0; id < world.slots.size(); id += 1) {
            const Slot& slot = world.slots[id];
            if (!slot.occupied) continue;
            if (pass_type == 0 && slot.data.type == &TYPE_Mesh_Entity) {
                // A mesh whose transform or asset no longer resolves is skipped rather than drawn.
                const Transform* transform = get_entity(slot.data.data.mesh.transform);
                const Mesh* mesh = get_asset(&mesh_storage, slot.data.data.mesh.mesh);
                if (transform && mesh) draw_pickable(cb, pipeline, *mesh, *transform, id);
            } else if (pass_type == 1 && slot.data.type == &TYPE_Brush_Entity) {
                const Transform* transform = get_entity(slot.data.data.brush.transform);
                // The slot is reached without const because update_brush_mesh may rebuild the
                // brush's mesh.
                Brush* brush = &world.slots[id].data.data.brush.brush;
                update_brush_mesh(brush);  // a brush reshaped since the last frame
                const Mesh* mesh = brush_mesh(*brush);
                if (transform && mesh) draw_pickable(cb, pipeline, *mesh, *transform, id);
            }
        }
    vkd.vkCmdEndRenderPass(cb);

    VkBufferImageCopy copy = {};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    // The check at 788 keeps the truncated mouse position inside the image.
    copy.imageOffset = {s32(mouse.x), s32(mouse.y), 0};
    copy.imageExtent = {1, 1, 1};
    vkd.vkCmdCopyImageToBuffer(cb, picking.color.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, picking.readback.handle, 1, &copy);
    VkBufferMemoryBarrier to_host = {VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER};
    to_host.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    to_host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    to_host.srcQueueFamilyIndex = to_host.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    to_host.buffer = picking.readback.handle;
    to_host.size = VK_WHOLE_SIZE;
    // Makes the transfer's write visible to host reads once the submission has finished.
    vkd.vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1, &to_host, 0, nullptr);
    return true;
}

u64 read_picked_id(Vulkan_Context* vk) {
    // With no mapped readback buffer the result is 0, the same as a miss.
    if (!picking.readback.allocation.ptr) return 0;
    {
        // A Vulkan queue must be synchronized externally, so the wait holds the same mutex that
        // guards the queue.
        std::lock_guard<std::mutex> guard(vk->sync.mutex_queue);
        // This waits for all work on the queue, not only the picking copy.
        vkd.vkQueueWaitIdle(vk->graphics_queue);
    }
    u64 id = 0;
    // The eight bytes are the two 32-bit channels of the texel, taken as one u64 in memory order.
    std::memcpy(&id, picking.readback.allocation.ptr, sizeof id);
    return id;
}
