// What the editor adds to the frame renderer's command buffer: the gizmo handles
// after the scene, and the picking pass after the main passes.
#include "editor/editor_render_hooks.h"

#include "render/mesh.h"
#include "editor/editor.h"
#include "editor/picking.h"
#include "render/pipelines.h"
#include "render/render_context.h"

namespace {

// The push constants are a 64-byte matrix and a 16-byte colour; the whole struct is pushed to both
// shader stages, so the shaders' block must match the 80 bytes the assertion pins.
struct PUSH_Gizmo {
    Matrix4 transform;
    Color color;
};
static_assert(sizeof(PUSH_Gizmo) == 80);

void draw_gizmo(VkCommandBuffer cb, VkDescriptorSet frame_set, u32 camera_offset) {
    const Pipeline* pipeline = find_pipeline("pipeline:gizmo");
    // Nothing is bound when there are no handles this frame or the pipeline has not been built.
    if (editor.gizmo_draws.empty() || !pipeline || !pipeline->pipeline) return;
    vkd.vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->pipeline);
    vkd.vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->layout, 0, 1, &frame_set, 1, &camera_offset);
    // Handles show through everything in front of them.
    vkd.vkCmdSetDepthCompareOpEXT(cb, VK_COMPARE_OP_ALWAYS);
    vkd.vkCmdSetDepthWriteEnableEXT(cb, VK_TRUE);
    for (const Gizmo_Draw& draw : editor.gizmo_draws) {
        const Mesh* mesh = get_asset(&mesh_storage, draw.mesh);
        // Meshes without uploaded buffers or with no indices are skipped, so a handle still
        // loading simply does not draw.
        if (!mesh || !mesh->vertex_buffer.handle || !mesh->index_buffer.handle || mesh->index_count == 0) continue;
        PUSH_Gizmo push{draw.transform, draw.color};
        vkd.vkCmdPushConstants(cb, pipeline->layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof push, &push);
        VkDeviceSize offset = 0;
        vkd.vkCmdBindVertexBuffers(cb, 0, 1, &mesh->vertex_buffer.handle, &offset);
        vkd.vkCmdBindIndexBuffer(cb, mesh->index_buffer.handle, 0, VK_INDEX_TYPE_UINT32);
        vkd.vkCmdDrawIndexed(cb, mesh->index_count, 1, 0, 0, 0);
    }
    // Only the compare op is set back for later drawing; depth writes stay enabled.
    vkd.vkCmdSetDepthCompareOpEXT(cb, VK_COMPARE_OP_LESS_OR_EQUAL);
}

void picking_pass(VkCommandBuffer cb, VkDescriptorSet frame_set, u32 camera_offset) {
    if (!(editor.flags & Needs_Picking_Frame)) return;
    // The request is cleared before recording, so a failed recording drops it and no
    // Handle_Picking result is flagged.
    editor.flags &= ~u64(Needs_Picking_Frame);
    if (record_picking(cb, frame_set, camera_offset, editor.mouse)) editor.flags |= Handle_Picking;
}

}  // namespace

// The hooks go in together; render_targets_recreated makes the picking targets follow each
// recreation of the render targets.
void fill_editor_frame_extras(Frame_Extras* extras) {
    extras->draw_editor_overlays = draw_gizmo;
    extras->record_picking_pass = picking_pass;
    extras->render_targets_recreated = recreate_picking_targets;
}
