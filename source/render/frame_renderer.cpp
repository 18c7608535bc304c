/*
 * Builds, records and submits one frame per draw_frame call, cycling through the frames in flight.
 * prepare_frame writes the cameras, the shadow camera, an object slot per command and the
 * particles into the frame's mapped buffers, stores each camera's and command's gpu_index, and
 * allocates the frame's descriptor sets and command buffer. record_frame turns those indices into
 * dynamic offsets, so it must run after preparation. Recording redraws the shadow map only when
 * its signature changed, then draws either straight into the window's image or into targets that
 * are resolved, composed and copied there. begin_frame clears what gameplay submits before
 * drawing.
 */
#include "render/frame_renderer.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "core/tick.h"
#include "assets/default_assets.h"
#include "assets/material.h"
#include "render/brush_mesh.h"
#include "render/mesh.h"
#include "render/texture.h"
#include "render/tone_curve.h"
#include "entity/brush_geometry.h"
#include "entity/world.h"
#include "platform/clock.h"
#include "render/descriptor_writes.h"
#include "render/frame_extras.h"
#include "render/image_barrier.h"
#include "render/pipelines.h"
#include "render/render_context.h"
#include "render/shadow_camera.h"

// CPU time of the last drawn frame: preparing plus recording, leaving out brush rebuilds and the
// image acquire; it keeps its old value when a frame is not drawn.
u64 last_frame_cpu_ns = 0;


namespace {

// Marks a command without an object slot; slots count from 0 and stay below MAX_OBJECT_SLOTS, so
// all bits set never names a real one.
constexpr u64 NO_SLOT = ~u64(0);

// Pipelines found by name; any may be null or lack a VkPipeline, so each draw checks usable first.
// The two handles are compared with a mesh command's pipeline asset to choose how it is bound.
struct Frame_Pipelines {
    Pipeline* shadows = nullptr;
    Pipeline* graybox = nullptr;
    Pipeline* lit = nullptr;
    Pipeline* unlit_color_line = nullptr;
    Pipeline* particles = nullptr;
    Pipeline* grid = nullptr;
    Pipeline* font = nullptr;
    Pipeline* composition = nullptr;
    Pipeline* upscale = nullptr;  // only with a render scale below 1
    Generic_Asset lit_handle, unlit_handle;
};

// Looked up again on every draw_frame, so a pipeline that appears or changes is used from the next
// frame on.
Frame_Pipelines pipelines() {
    Frame_Pipelines p;
    p.shadows = find_pipeline("pipeline:shadows");
    p.graybox = find_pipeline("pipeline:graybox");
    p.lit = find_pipeline("pipeline:lit");
    p.unlit_color_line = find_pipeline("pipeline:unlit_color_line");
    p.particles = find_pipeline("pipeline:particles");
    p.grid = find_pipeline("pipeline:grid");
    p.font = find_pipeline("pipeline:font");
    p.composition = find_pipeline("pipeline:composition");
    p.upscale = find_pipeline("pipeline:upscale");
    p.lit_handle = find_asset("pipeline:lit");
    p.unlit_handle = find_asset("pipeline:unlit_color_line");
    return p;
}

// Binding needs both the pipeline record and its Vulkan handle.
bool usable(const Pipeline* p) { return p && p->pipeline; }

VkImageMemoryBarrier image_barrier(VkImage image, VkImageAspectFlags aspect, VkImageLayout from, VkImageLayout to, VkAccessFlags source,
                                   VkAccessFlags destination) {
    return make_image_barrier(image, aspect, 0, 1, from, to, source, destination);
}

// Draws from the thread's per-frame descriptor_pool, not the lasting pools; failure returns a null
// set without logging, and prepare_frame checks the sets it needs.
VkDescriptorSet allocate_set(Vulkan_Context* vk, const char* layout_name, const std::string& debug_name) {
    VkDescriptorSetLayout layout = find_descriptor_set_layout(layout_name);
    VkDescriptorSetAllocateInfo info = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    info.descriptorPool = vk_thread->descriptor_pool;
    info.descriptorSetCount = 1;
    info.pSetLayouts = &layout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    if (vkd.vkAllocateDescriptorSets(vk->device, &info, &set) != VK_SUCCESS) return VK_NULL_HANDLE;
    set_object_name(vk, VK_OBJECT_TYPE_DESCRIPTOR_SET, set, debug_name);
    return set;
}

// Points the binding at the buffer from byte 0 for `range` bytes; for dynamic kinds the range is
// one element and the offset given at bind time picks the element, e.g. camera 2 at 2 *
// camera_stride.
void write_buffer(Vulkan_Context* vk, VkDescriptorSet set, u32 binding, VkDescriptorType type, const GPU_Buffer& buffer, u64 range) {
    VkDescriptorBufferInfo info = {buffer.handle, 0, range};
    VkWriteDescriptorSet write = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = set;
    write.dstBinding = binding;
    write.descriptorCount = 1;
    write.descriptorType = type;
    write.pBufferInfo = &info;
    vkd.vkUpdateDescriptorSets(vk->device, 1, &write, 0, nullptr);
}

// Null unless the mesh has both buffers and a nonzero index count, so callers can bind and draw it
// without further checks.
const Mesh* mesh_of(Generic_Asset handle) {
    const Mesh* mesh = get_asset(&mesh_storage, handle);
    return mesh && mesh->vertex_buffer.handle && mesh->index_buffer.handle && mesh->index_count ? mesh : nullptr;
}

// A brush whose entity get_entity no longer finds draws nothing.
const Mesh* brush_mesh_of(const Render_Brush& command) {
    Brush_Entity* entity = get_entity(command.brush);
    if (!entity) return nullptr;
    return brush_mesh(entity->brush);
}

// A texture not yet loaded, or without a descriptor set, falls back, so its draw shows the
// fallback until it is ready.
VkDescriptorSet texture_set(Generic_Asset handle, VkDescriptorSet fallback) {
    const Texture* texture = get_asset(&texture_storage, handle);
    return texture && texture->descriptor_set ? texture->descriptor_set : fallback;
}

// Binds a mesh's buffers unless they are bound already.
struct Mesh_Binder {
    // Each recording scope starts its own binder with nothing bound, so the first mesh always
    // binds; vertex and index bindings survive pipeline changes, so only a change of mesh rebinds.
    const Mesh* bound = nullptr;
    void bind(VkCommandBuffer cb, const Mesh* mesh) {
        if (mesh == bound) return;
        VkDeviceSize offset = 0;
        vkd.vkCmdBindVertexBuffers(cb, 0, 1, &mesh->vertex_buffer.handle, &offset);
        vkd.vkCmdBindIndexBuffer(cb, mesh->index_buffer.handle, 0, VK_INDEX_TYPE_UINT32);
        bound = mesh;
    }
};

// Gathered once by draw_frame and passed unchanged to preparation and recording. The strides are
// the camera and object record sizes rounded by uniform_aligned, so every dynamic offset, slot
// times stride, meets the device's alignment.
struct Frame_Setup {
    Vulkan_Context* vk = nullptr;
    GPU_Frame* frame = nullptr;
    u64 camera_stride = 0;
    u64 object_stride = 0;
    VkDescriptorSet default_texture_set = VK_NULL_HANDLE;
    VkDescriptorSet blockout_texture_set = VK_NULL_HANDLE;
    VkDescriptorSet particle_texture_set = VK_NULL_HANDLE;
    Frame_Pipelines p;
};

// Fills frame `number`, one-based and used only in debug names. Returns false when a needed set or
// the command buffer could not be had; the caller then neither acquires an image nor submits.
bool prepare_frame(Frame_Setup* s, Render_Context* render, u32 number) {
    Vulkan_Context* vk = s->vk;
    GPU_Frame* frame = s->frame;
    frame->clear_color = render->clear_color;
    // Set before anything can fail, so begin_frame releases what this call allocated even when it
    // returns false.
    frame->prepared = true;
    VkExtent2D extent = vk->swapchain.extent;
    // A zero height, as in a minimised window, gives aspect 1 instead of a division by zero.
    f32 aspect = extent.height ? f32(extent.width) / f32(extent.height) : 1.0f;

    // The shadow camera is fitted to the world camera's view; its single record sits at the start
    // of the shadows buffer and is bound with offset 0.
    UBO_Shadow shadow = compute_shadow_camera(render_commands.camera_world.view_matrix, aspect, f32(vk->graphics.shadow_map_size),
                                              vk->graphics.shadow_filter_radius);
    std::memcpy(frame->shadows_buffer.allocation.ptr, &shadow, sizeof shadow);

    // Cameras 0 to 2 of all_cameras each get a record at j * camera_stride: with a 256-byte
    // stride, camera 2 starts at byte 512. gpu_index keeps j for the dynamic offsets used while
    // recording.
    for (u64 j = 0; j < 3; j += 1) {
        Camera* camera = render_commands.all_cameras[j];
        UBO_Camera ubo;
        ubo.view = camera->view_matrix;
        ubo.projection = camera->projection_matrix;
        ubo.view_projection = camera->projection_matrix * camera->view_matrix;
        ubo.inverse_view = matrix_inverse(camera->view_matrix);
        ubo.time = render_commands.time_seconds;
        ubo.delta_time = render_commands.delta_seconds;
        std::memcpy(static_cast<u8*>(frame->cameras_buffer.allocation.ptr) + j * s->camera_stride, &ubo, sizeof ubo);
        camera->gpu_index = j;
    }

    // Object slots in camera, layer and kind order; commands beyond the buffers'
    // room get no slot and are not drawn.
    u8* objects = static_cast<u8*>(frame->objects_buffer.allocation.ptr);
    u8* particles = static_cast<u8*>(frame->particles_buffer.allocation.ptr);
    u64 slot = 0, particle_index = 0;
    // Writes the model matrix, then the colour right after it when one is given, into the next
    // slot and returns its number; once MAX_OBJECT_SLOTS are taken, every later call returns
    // NO_SLOT and writes nothing. With a 256-byte stride, slot 3 starts at byte 768.
    auto take_slot = [&](const Matrix4& model, const Vector3* color) -> u64 {
        if (slot >= MAX_OBJECT_SLOTS) return NO_SLOT;
        u8* at = objects + slot * s->object_stride;
        std::memcpy(at, &model, sizeof model);
        if (color) std::memcpy(at + sizeof(Matrix4), color, sizeof *color);
        return slot++;
    };
    for (Camera* camera : render_commands.all_cameras)
        for (Render_Layer& layer : camera->layers) {
            for (Render_Particles& command : layer.render_particles) {
                // Particles take an object slot for their transform even when their particles do
                // not fit.
                command.gpu_object = take_slot(command.transform, nullptr);
                u64 count = u64(command.particles.count);
                // A command whose particles would run past MAX_PARTICLES is dropped whole, not
                // cut: its count is stored back as 0, which record_layer skips, and later smaller
                // commands may still fit.
                if (particle_index + count > MAX_PARTICLES) count = 0;
                command.gpu_start = particle_index;
                if (count) std::memcpy(particles + particle_index * sizeof(Particle), command.particles.data, count * sizeof(Particle));
                command.particles.count = s64(count);
                particle_index += count;
            }
            for (Render_Brush& command : layer.render_brushes) command.gpu_index = take_slot(command.transform, nullptr);
            for (Render_Mesh& command : layer.render_meshes) {
                Vector3 color{command.color.r, command.color.g, command.color.b};
                command.gpu_index = take_slot(command.transform, &color);
            }
            // One slot per instance, consecutive from gpu_index.
            for (Render_Mesh_Instanced& command : layer.render_meshes_instanced) {
                // Instanced meshes need all their slots in a row: with 10 slots left, 30 instances
                // get none and gpu_index stays NO_SLOT, while a later command of 10 can still take
                // them; each instance gets white as its colour.
                const Vector3 white{1, 1, 1};
                command.gpu_index = NO_SLOT;
                if (command.instances.empty() || slot + command.instances.size() > MAX_OBJECT_SLOTS) continue;
                command.gpu_index = slot;
                for (const Matrix4& instance : command.instances) take_slot(instance, &white);
            }
        }

    // Every set is allocated anew each frame; the shadows set uses the frame layout, so the shadow
    // pipeline reads UBO_Shadow where the others read a camera.
    frame->frame_descriptor_set = allocate_set(vk, "dsl:frame", format("Frame %: DS Cameras", number));
    frame->objects_descriptor_set = allocate_set(vk, "dsl:object", format("Frame %: DS Objects", number));
    frame->particles_descriptor_set = allocate_set(vk, "dsl:particles", format("Frame %: DS Particles", number));
    frame->composition_descriptor_set = allocate_set(vk, "dsl:composition", format("Frame %: DS Composition", number));
    frame->shadows_descriptor_set = allocate_set(vk, "dsl:frame", format("Frame %: DS Shadows", number));
    frame->shadowmap_descriptor_set = allocate_set(vk, "dsl:image", format("Frame %: DS Shadowmap", number));
    // fb_scene exists only with a render scale below 1; the upscale set's sampler is written now
    // and its image while recording, once the scene's target is known.
    if (frame->fb_scene) {
        frame->upscale_descriptor_set = allocate_set(vk, "dsl:composition", format("Frame %: DS Upscale", number));
        if (frame->upscale_descriptor_set)
            write_image_descriptor(vk, frame->upscale_descriptor_set, 0, VK_DESCRIPTOR_TYPE_SAMPLER, default_sampler, VK_NULL_HANDLE);
    }
    // The upscale set is not listed: without it the frame is still drawn, unscaled.
    VkDescriptorSet sets[] = {frame->frame_descriptor_set,       frame->objects_descriptor_set, frame->particles_descriptor_set,
                              frame->composition_descriptor_set, frame->shadows_descriptor_set, frame->shadowmap_descriptor_set};
    for (VkDescriptorSet set : sets)
        if (!set) {
            // Never bind a set that is not there: this frame is not drawn.
            log_in_section(LOG_SECTION_VULKAN, ERROR, "frame % has no descriptor sets; it is not drawn\n", number);
            return false;
        }
    // Dynamic bindings cover one element each; the particles binding covers the whole buffer
    // because draws reach it by vertex from each command's gpu_start. The shadow map's and
    // composition's images are written while recording.
    write_buffer(vk, frame->frame_descriptor_set, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, frame->cameras_buffer, sizeof(UBO_Camera));
    write_image_descriptor(vk, frame->frame_descriptor_set, 1, VK_DESCRIPTOR_TYPE_SAMPLER, default_sampler, VK_NULL_HANDLE);
    write_buffer(vk, frame->objects_descriptor_set, 0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC, frame->objects_buffer, sizeof(GPU_Object));
    write_buffer(vk, frame->particles_descriptor_set, 0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, frame->particles_buffer, VK_WHOLE_SIZE);
    write_buffer(vk, frame->shadows_descriptor_set, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, frame->shadows_buffer, sizeof(UBO_Shadow));
    write_image_descriptor(vk, frame->shadows_descriptor_set, 1, VK_DESCRIPTOR_TYPE_SAMPLER, default_sampler, VK_NULL_HANDLE);
    write_image_descriptor(vk, frame->composition_descriptor_set, 0, VK_DESCRIPTOR_TYPE_SAMPLER, default_sampler, VK_NULL_HANDLE);

    VkCommandBufferAllocateInfo allocate = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    allocate.commandPool = vk_thread->command_pool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    // When allocation fails, Vulkan leaves the handle null, and the return value reports that.
    vkd.vkAllocateCommandBuffers(vk->device, &allocate, &frame->command_buffer);
    set_object_name(vk, VK_OBJECT_TYPE_COMMAND_BUFFER, frame->command_buffer, format("Frame %: Command buffer", number));
    return frame->command_buffer != VK_NULL_HANDLE;
}

// Gathers the dynamic state each pass sets before its first draw; later code changes single parts
// and restores them.
void set_dynamic_state(VkCommandBuffer cb, VkViewport viewport, VkExtent2D extent, VkCompareOp compare, bool depth_write, VkPrimitiveTopology topology) {
    VkRect2D scissor = {{0, 0}, extent};
    vkd.vkCmdSetViewport(cb, 0, 1, &viewport);
    vkd.vkCmdSetScissor(cb, 0, 1, &scissor);
    vkd.vkCmdSetDepthCompareOpEXT(cb, compare);
    vkd.vkCmdSetDepthWriteEnableEXT(cb, depth_write ? VK_TRUE : VK_FALSE);
    vkd.vkCmdSetPrimitiveTopologyEXT(cb, topology);
}

void bind_set(VkCommandBuffer cb, const Pipeline* p, u32 index, VkDescriptorSet set) {
    vkd.vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, p->layout, index, 1, &set, 0, nullptr);
}

void bind_dynamic_set(VkCommandBuffer cb, const Pipeline* p, u32 index, VkDescriptorSet set, u64 offset) {
    u32 dynamic_offset = u32(offset);
    // The dynamic offset is narrowed to the 32 bits Vulkan takes.
    vkd.vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, p->layout, index, 1, &set, 1, &dynamic_offset);
}

// Adds bytes to an FNV-1a hash.
void hash_bytes(u64* hash, const void* data, size_t size) {
    const u8* bytes = static_cast<const u8*>(data);
    // Each byte is XORed in, then the hash is multiplied by the 64-bit FNV prime, wrapping modulo
    // 2^64.
    for (size_t i = 0; i < size; i += 1) *hash = (*hash ^ bytes[i]) * 0x100000001b3ull;
}

// Everything the shadow pass draws from: the sun's camera, and each caster's
// buffers, index count and placement. The sun and the brushes stand still; the
// map is drawn again only when something in it moved or changed.
u64 shadow_signature(const Frame_Setup& s) {
    // Starts from the 64-bit FNV offset basis; the shadow camera's bytes come first, so any change
    // of the sun's camera redraws the map.
    u64 hash = 0xcbf29ce484222325ull;
    hash_bytes(&hash, s.frame->shadows_buffer.allocation.ptr, sizeof(UBO_Shadow));
    // mesh_uploads is hashed whole, so any change to it redraws the map.
    hash_bytes(&hash, &mesh_uploads, sizeof mesh_uploads);
    VkPipeline pipeline = usable(s.p.shadows) ? s.p.shadows->pipeline : VK_NULL_HANDLE;  // a reloaded shader draws anew
    hash_bytes(&hash, &pipeline, sizeof pipeline);
    // Per caster: vertex buffer handle, index count and transform. The filters below match
    // record_shadow_pass, so the hash covers exactly what that pass draws, only_shadow meshes
    // included.
    auto add = [&](const Mesh* mesh, const Matrix4& transform) {
        hash_bytes(&hash, &mesh->vertex_buffer.handle, sizeof mesh->vertex_buffer.handle);
        hash_bytes(&hash, &mesh->index_count, sizeof mesh->index_count);
        hash_bytes(&hash, &transform, sizeof transform);
    };
    for (Render_Layer& layer : render_commands.camera_world.layers) {
        for (const Render_Brush& command : layer.render_brushes)
            if (const Mesh* mesh = brush_mesh_of(command); mesh && command.gpu_index != NO_SLOT) add(mesh, command.transform);
        for (const Render_Mesh& command : layer.render_meshes)
            if (const Mesh* mesh = mesh_of(command.mesh); mesh && command.gpu_index != NO_SLOT) add(mesh, command.transform);
    }
    return hash;
}

void record_shadow_pass(const Frame_Setup& s, VkCommandBuffer cb) {
    GPU_Frame* frame = s.frame;
    VkClearValue clear = {};
    // Cleared to depth 1, the far end, and tested with less-or-equal.
    clear.depthStencil = {1.0f, 0};
    VkExtent2D extent = frame->rt_shadow.extent;
    VkRenderPassBeginInfo pass = {VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    pass.renderPass = s.vk->shadow_render_pass;
    pass.framebuffer = frame->fb_shadow;
    pass.renderArea = {{0, 0}, extent};
    pass.clearValueCount = 1;
    pass.pClearValues = &clear;
    vkd.vkCmdBeginRenderPass(cb, &pass, VK_SUBPASS_CONTENTS_INLINE);
    // Without the shadow pipeline the pass still runs and clears the map to 1, so nothing is in
    // shadow. Only the world camera's brushes and meshes cast shadows; instanced meshes and
    // particles do not.
    if (usable(s.p.shadows)) {
        set_dynamic_state(cb, {0, 0, f32(extent.width), f32(extent.height), 0, 1}, extent, VK_COMPARE_OP_LESS_OR_EQUAL, true,
                          VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
        vkd.vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s.p.shadows->pipeline);
        bind_dynamic_set(cb, s.p.shadows, 0, frame->shadows_descriptor_set, 0);
        Mesh_Binder binder;
        for (Render_Layer& layer : render_commands.camera_world.layers) {
            for (const Render_Brush& command : layer.render_brushes) {
                const Mesh* mesh = brush_mesh_of(command);
                if (!mesh || command.gpu_index == NO_SLOT) continue;
                bind_dynamic_set(cb, s.p.shadows, 1, frame->objects_descriptor_set, command.gpu_index * s.object_stride);
                binder.bind(cb, mesh);
                vkd.vkCmdDrawIndexed(cb, mesh->index_count, 1, 0, 0, 0);
            }
            for (const Render_Mesh& command : layer.render_meshes) {
                const Mesh* mesh = mesh_of(command.mesh);
                if (!mesh || command.gpu_index == NO_SLOT) continue;
                bind_dynamic_set(cb, s.p.shadows, 1, frame->objects_descriptor_set, command.gpu_index * s.object_stride);
                binder.bind(cb, mesh);
                vkd.vkCmdDrawIndexed(cb, mesh->index_count, 1, 0, 0, 0);
            }
        }
    }
    vkd.vkCmdEndRenderPass(cb);
}

// Opaque brushes nearest to the camera first, so that the depth test turns away
// the pixels of those behind them before they are shaded.
std::vector<const Render_Brush*> nearest_first(const std::vector<Render_Brush>& brushes, const Matrix4& view) {
    // The key is the squared view-space distance to the centre of the brush's box, which orders
    // like the distance without a square root. A brush whose entity is gone keys as 0 and sorts
    // first, but draws nothing. The result points into `brushes`, so it holds only while that
    // vector is unchanged.
    std::vector<std::pair<f32, const Render_Brush*>> keyed;
    keyed.reserve(brushes.size());
    for (const Render_Brush& command : brushes) {
        f32 depth = 0;
        if (Brush_Entity* entity = get_entity(command.brush)) {
            const AABB& box = entity->brush.aabb;
            Vector3 center = transform_point(view * command.transform, (box.min + box.max) * 0.5f);
            depth = dot(center, center);
        }
        keyed.push_back({depth, &command});
    }
    // stable_sort keeps submission order among equal keys.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const Render_Brush*> sorted;
    sorted.reserve(keyed.size());
    for (const auto& entry : keyed) sorted.push_back(entry.second);
    return sorted;
}

// Draws one layer of one camera in a fixed order: brushes, meshes, instanced meshes, particles,
// then sprite batches for the screen camera, then text. Each kind leaves depth compare at
// less-or-equal and depth writes on, as it found them.
void record_layer(const Frame_Setup& s, VkCommandBuffer cb, Camera* camera, Render_Layer& layer, bool is_screen_camera) {
    GPU_Frame* frame = s.frame;
    // The camera's record sits at gpu_index * camera_stride in the cameras buffer.
    u64 camera_offset = camera->gpu_index * s.camera_stride;
    Mesh_Binder binder;

    // Brushes need the graybox pipeline and a blockout set, which draw_frame lets fall back to the
    // default texture. The shared sets are bound once, and per brush only the object slot changes.
    if (!layer.render_brushes.empty() && usable(s.p.graybox) && s.blockout_texture_set) {
        vkd.vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s.p.graybox->pipeline);
        bind_dynamic_set(cb, s.p.graybox, 0, frame->frame_descriptor_set, camera_offset);
        bind_set(cb, s.p.graybox, 2, s.blockout_texture_set);
        bind_set(cb, s.p.graybox, 3, frame->shadowmap_descriptor_set);
        bind_dynamic_set(cb, s.p.graybox, 4, frame->shadows_descriptor_set, 0);
        for (const Render_Brush* sorted : nearest_first(layer.render_brushes, camera->view_matrix)) {
            const Render_Brush& command = *sorted;
            const Mesh* mesh = brush_mesh_of(command);
            if (!mesh || command.gpu_index == NO_SLOT) continue;
            bind_dynamic_set(cb, s.p.graybox, 1, frame->objects_descriptor_set, command.gpu_index * s.object_stride);
            binder.bind(cb, mesh);
            vkd.vkCmdDrawIndexed(cb, mesh->index_count, 1, 0, 0, 0);
        }
    }

    // The pipeline last bound; the frame set is bound again only when a mesh needs a different
    // pipeline.
    const Pipeline* bound = nullptr;
    for (const Render_Mesh& command : layer.render_meshes) {
        const Mesh* mesh = mesh_of(command.mesh);
        // only_shadow meshes are drawn by the shadow pass alone.
        if (command.only_shadow || !mesh || command.gpu_index == NO_SLOT) continue;
        const Pipeline* p = get_pipeline(command.pipeline);
        if (!usable(p)) continue;
        if (p != bound) {
            vkd.vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, p->pipeline);
            bind_dynamic_set(cb, p, 0, frame->frame_descriptor_set, camera_offset);
            bound = p;
        }
        u64 object_offset = command.gpu_index * s.object_stride;
        // A lit mesh takes its base colour and normal map from its material; without one, it takes
        // the base from the command's texture and the default set as normal map at strength 0.
        // Textures that are not ready fall back to the default set.
        if (command.pipeline == s.p.lit_handle) {
            if (!s.default_texture_set) continue;
            VkDescriptorSet base = s.default_texture_set, normal = s.default_texture_set;
            f32 normal_strength = 0;
            if (const Material* material = get_asset(&material_storage, command.material)) {
                base = texture_set(material->texture_base_color, base);
                normal = texture_set(material->texture_normal, normal);
                normal_strength = material->normal_strength;
            } else {
                base = texture_set(command.texture, base);
            }
            // Transparent meshes test depth but do not write it; writes come back on after the
            // loop.
            vkd.vkCmdSetDepthWriteEnableEXT(cb, command.transparent ? VK_FALSE : VK_TRUE);
            vkd.vkCmdPushConstants(cb, p->layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof normal_strength, &normal_strength);
            bind_dynamic_set(cb, p, 1, frame->objects_descriptor_set, object_offset);
            bind_set(cb, p, 2, base);
            bind_set(cb, p, 3, normal);
            bind_set(cb, p, 4, frame->shadowmap_descriptor_set);
            bind_dynamic_set(cb, p, 5, frame->shadows_descriptor_set, 0);
        } else if (command.pipeline == s.p.unlit_handle) {
            // Unlit lines get a fixed colour pushed to the fragment stage, and their object slot
            // still gives the transform.
            const f32 color[4] = {0, 0, 0.9f, 1.0f};
            bind_dynamic_set(cb, p, 1, frame->objects_descriptor_set, object_offset);
            vkd.vkCmdPushConstants(cb, p->layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof color, color);
        } else {
            continue;  // no other pipeline draws scene meshes
        }
        binder.bind(cb, mesh);
        vkd.vkCmdDrawIndexed(cb, mesh->index_count, 1, 0, 0, 0);
    }
    vkd.vkCmdSetDepthWriteEnableEXT(cb, VK_TRUE);

    // Instanced meshes draw with the lit pipeline at strength 0, with the default set as normal
    // map. Each command binds its own texture, and each instance is a separate draw whose object
    // offset steps one slot: gpu_index 40 draws instance 2 from slot 42.
    if (!layer.render_meshes_instanced.empty() && usable(s.p.lit) && s.default_texture_set) {
        const Pipeline* lit = s.p.lit;
        vkd.vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, lit->pipeline);
        bind_dynamic_set(cb, lit, 0, frame->frame_descriptor_set, camera_offset);
        const f32 normal_strength = 0;
        vkd.vkCmdPushConstants(cb, lit->layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof normal_strength, &normal_strength);
        bind_set(cb, lit, 3, s.default_texture_set);
        bind_set(cb, lit, 4, frame->shadowmap_descriptor_set);
        bind_dynamic_set(cb, lit, 5, frame->shadows_descriptor_set, 0);
        for (const Render_Mesh_Instanced& command : layer.render_meshes_instanced) {
            const Mesh* mesh = mesh_of(command.mesh);
            if (!mesh || command.gpu_index == NO_SLOT) continue;
            bind_set(cb, lit, 2, texture_set(command.texture, s.default_texture_set));
            binder.bind(cb, mesh);
            for (size_t i = 0; i < command.instances.size(); i += 1) {
                bind_dynamic_set(cb, lit, 1, frame->objects_descriptor_set, (command.gpu_index + i) * s.object_stride);
                vkd.vkCmdDrawIndexed(cb, mesh->index_count, 1, 0, 0, 0);
            }
        }
    }

    // Particles draw farthest first, by distance from the eye to each command's translation, with
    // depth writes off, so nearer ones land over farther ones; the eye is the inverse view
    // matrix's translation column.
    if (!layer.render_particles.empty() && usable(s.p.particles)) {
        Matrix4 inverse_view = matrix_inverse(camera->view_matrix);
        Vector3 eye{inverse_view._14, inverse_view._24, inverse_view._34};
        std::vector<const Render_Particles*> sorted;
        for (const Render_Particles& command : layer.render_particles) sorted.push_back(&command);
        auto distance = [&](const Render_Particles* c) {
            Vector3 at{c->transform._14, c->transform._24, c->transform._34};
            return length(at - eye);
        };
        std::stable_sort(sorted.begin(), sorted.end(), [&](const Render_Particles* a, const Render_Particles* b) { return distance(a) > distance(b); });
        vkd.vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s.p.particles->pipeline);
        vkd.vkCmdSetDepthWriteEnableEXT(cb, VK_FALSE);
        bind_dynamic_set(cb, s.p.particles, 0, frame->frame_descriptor_set, camera_offset);
        bind_set(cb, s.p.particles, 3, frame->particles_descriptor_set);
        for (const Render_Particles* command : sorted) {
            if (command->gpu_object == NO_SLOT || command->particles.count == 0) continue;
            VkDescriptorSet texture = texture_set(command->texture, s.particle_texture_set ? s.particle_texture_set : s.default_texture_set);
            if (!texture) continue;
            bind_dynamic_set(cb, s.p.particles, 1, frame->objects_descriptor_set, command->gpu_object * s.object_stride);
            bind_set(cb, s.p.particles, 2, texture);
            // Six vertices per particle from 6 * gpu_start: a command at particle 100 with 20
            // particles draws vertices 600 to 719.
            vkd.vkCmdDraw(cb, u32(6 * command->particles.count), 1, u32(6 * command->gpu_start), 0);
        }
        vkd.vkCmdSetDepthWriteEnableEXT(cb, VK_TRUE);
    }

    // Sprite batches are drawn only for the screen camera, over everything and without depth; the
    // callback uploads each batch and draws it.
    if (is_screen_camera) {
        vkd.vkCmdSetDepthCompareOpEXT(cb, VK_COMPARE_OP_ALWAYS);
        vkd.vkCmdSetDepthWriteEnableEXT(cb, VK_FALSE);
        for (const Render_Sprite_Batch& command : layer.render_sprite_batches)
            frame_extras.draw_sprite_batch(cb, command.batch, frame->frame_descriptor_set, u32(camera_offset));
        vkd.vkCmdSetDepthCompareOpEXT(cb, VK_COMPARE_OP_LESS_OR_EQUAL);
        vkd.vkCmdSetDepthWriteEnableEXT(cb, VK_TRUE);
    }

    // Text also ignores depth, and a text whose atlas has no set yet, or which has no buffer or no
    // vertices, is skipped. The vertex stage gets the position at offset 0; the fragment stage
    // gets the colour and a distance range of 2, 20 bytes at offset 32.
    if (!layer.render_shaped_texts.empty() && usable(s.p.font)) {
        vkd.vkCmdSetDepthCompareOpEXT(cb, VK_COMPARE_OP_ALWAYS);
        vkd.vkCmdSetDepthWriteEnableEXT(cb, VK_FALSE);
        vkd.vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s.p.font->pipeline);
        bind_dynamic_set(cb, s.p.font, 0, frame->frame_descriptor_set, camera_offset);
        for (const Render_Shaped_Text& command : layer.render_shaped_texts) {
            VkDescriptorSet texture = texture_set(command.gpu_text.texture, VK_NULL_HANDLE);
            if (!texture || !command.gpu_text.buffer.handle || command.gpu_text.vertex_count == 0) continue;
            bind_set(cb, s.p.font, 1, texture);
            struct { Color color; f32 px_range; } fragment = {command.color, 2.0f};
            vkd.vkCmdPushConstants(cb, s.p.font->layout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(Vector2), &command.position);
            vkd.vkCmdPushConstants(cb, s.p.font->layout, VK_SHADER_STAGE_FRAGMENT_BIT, 32, 20, &fragment);
            VkDeviceSize offset = 0;
            vkd.vkCmdBindVertexBuffers(cb, 0, 1, &command.gpu_text.buffer.handle, &offset);
            vkd.vkCmdDraw(cb, command.gpu_text.vertex_count, 1, 0, 0);
        }
        vkd.vkCmdSetDepthCompareOpEXT(cb, VK_COMPARE_OP_LESS_OR_EQUAL);
        vkd.vkCmdSetDepthWriteEnableEXT(cb, VK_TRUE);
    }
}

// Which cameras' layers a geometry pass draws: the 3-D ones, the screen's (text
// and sprites), or all of them.
enum class Cameras { All, Scene, Screen };

// Inside a geometry pass of `extent`: the editor's grid, the layers of `cameras`
// and the editor's overlays.
void record_geometry(const Frame_Setup& s, VkCommandBuffer cb, VkExtent2D extent, Cameras cameras) {
    GPU_Frame* frame = s.frame;
    // The viewport starts at the bottom edge with a negative height, so clip-space +Y shows
    // upwards.
    VkViewport flipped = {0, f32(extent.height), f32(extent.width), -f32(extent.height), 0, 1};
    set_dynamic_state(cb, flipped, extent, VK_COMPARE_OP_LESS_OR_EQUAL, true, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
    const bool scene = cameras != Cameras::Screen;
    // The grid and the editor's overlays appear only in editor mode, and only in passes that draw
    // the scene.
    bool cursor_free = app_mode == App_Mode::Editor;
    if (scene && cursor_free && usable(s.p.grid)) {
        vkd.vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s.p.grid->pipeline);
        bind_dynamic_set(cb, s.p.grid, 0, frame->frame_descriptor_set, render_commands.camera_world.gpu_index * s.camera_stride);
        vkd.vkCmdSetPrimitiveTopologyEXT(cb, VK_PRIMITIVE_TOPOLOGY_LINE_LIST);
        // A line list with a fixed vertex count, drawn with the world camera; triangle lists are
        // restored after it.
        vkd.vkCmdDraw(cb, 12012, 1, 0, 0);
        vkd.vkCmdSetPrimitiveTopologyEXT(cb, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
    }
    // Layer i of every camera before layer i + 1 of any.
    size_t layer_count = 0;
    for (Camera* camera : render_commands.all_cameras) layer_count = std::max(layer_count, camera->layers.size());
    // A filter skips cameras of the other kind but keeps the layer order, and a camera with fewer
    // layers drops out of later rounds: with A (3 layers) listed before B (1 layer), the order is
    // A0, B0, A1, A2.
    for (size_t i = 0; i < layer_count; i += 1)
        for (Camera* camera : render_commands.all_cameras) {
            bool is_screen = camera == &render_commands.camera_screen;
            if (cameras == Cameras::Scene && is_screen) continue;
            if (cameras == Cameras::Screen && !is_screen) continue;
            if (i < camera->layers.size()) record_layer(s, cb, camera, camera->layers[i], is_screen);
        }
    u32 world_camera_offset = u32(render_commands.camera_world.gpu_index * s.camera_stride);
    // Overlays come after every layer, so they draw over the scene.
    if (scene && cursor_free) frame_extras.draw_editor_overlays(cb, frame->frame_descriptor_set, world_camera_offset);
}

// The whole of `from` (transfer source) onto the whole of `to` (transfer
// destination), converting between their channel orders.
void copy_whole_image(VkCommandBuffer cb, VkImage from, VkImage to, VkExtent2D extent) {
    VkImageBlit blit = {};
    blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    blit.srcOffsets[1] = {s32(extent.width), s32(extent.height), 1};
    blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    blit.dstOffsets[1] = {s32(extent.width), s32(extent.height), 1};
    // Nearest filtering between equal sizes copies pixels unchanged apart from format conversion.
    vkd.vkCmdBlitImage(cb, from, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, to, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_NEAREST);
}

// After a geometry pass into the window's image: hands the image to presentation,
// copying it into rt_composition first when the frame may become a screenshot.
void finish_in_window(const Frame_Setup& s, VkCommandBuffer cb) {
    GPU_Frame* frame = s.frame;
    VkExtent2D extent = s.vk->swapchain.extent;
    VkImage window_image = s.vk->swapchain.images[s.vk->swapchain.current_image];
    VkImageLayout drawn = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    const VkAccessFlags written = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    VkPipelineStageFlags after = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkAccessFlags after_access = written;
    // rt_composition is discarded through UNDEFINED, because the copy overwrites it whole.
    if (render_context.keep_frames_for_screenshot) {
        VkImageMemoryBarrier before_copy[2] = {
            image_barrier(window_image, VK_IMAGE_ASPECT_COLOR_BIT, drawn, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, written, VK_ACCESS_TRANSFER_READ_BIT),
            image_barrier(frame->rt_composition.image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                          VK_ACCESS_TRANSFER_WRITE_BIT)};
        vkd.vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 2,
                                 before_copy);
        copy_whole_image(cb, window_image, frame->rt_composition.image, extent);
        // The screenshot reads the composition target in the transfer-source layout.
        VkImageMemoryBarrier kept = image_barrier(frame->rt_composition.image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                                  VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT);
        vkd.vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1, &kept);
        // Presentation then follows the copy: the window image leaves the transfer-source layout
        // after the transfer stage, with no writes to make visible.
        drawn = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        after = VK_PIPELINE_STAGE_TRANSFER_BIT;
        after_access = 0;
    }
    // Without a screenshot, the image goes straight from colour attachment to present; either way,
    // this ends the command buffer.
    VkImageMemoryBarrier to_present =
        image_barrier(window_image, VK_IMAGE_ASPECT_COLOR_BIT, drawn, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, after_access, 0);
    vkd.vkCmdPipelineBarrier(cb, after, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 0, nullptr, 1, &to_present);
    vkd.vkEndCommandBuffer(cb);
}

void record_frame(const Frame_Setup& s) {
    GPU_Frame* frame = s.frame;
    Vulkan_Context* vk = s.vk;
    VkCommandBuffer cb = frame->command_buffer;
    VkExtent2D extent = vk->swapchain.extent;
    VkCommandBufferBeginInfo begin = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    vkd.vkBeginCommandBuffer(cb, &begin);

    // Each frame in flight has its own map: it is drawn again only when what it
    // holds changed since this frame last drew it (and it waits, read-only, meanwhile).
    u64 signature = shadow_signature(s);
    // The map is moved to the shader-read layout here, right after it is drawn, for the geometry
    // pass to sample.
    if (!frame->shadow_drawn || frame->shadow_signature != signature) {
        record_shadow_pass(s, cb);
        VkImageMemoryBarrier shadow_to_read =
            image_barrier(frame->rt_shadow.image, VK_IMAGE_ASPECT_DEPTH_BIT, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
                          VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT);
        vkd.vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr, 0, nullptr,
                                 1, &shadow_to_read);
        frame->shadow_signature = signature;
        frame->shadow_drawn = true;
    }
    // The shadow-map set is new each frame, so its image is written every frame, whether the map
    // was redrawn or not.
    write_image_descriptor(vk, frame->shadowmap_descriptor_set, 0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, VK_NULL_HANDLE, frame->rt_shadow.view);

    // Drawn straight into the window's image, nothing tone-maps the cleared pixels
    // later: the clear colour gets the curve here.
    const bool into_window = vk->graphics.draw_into_swapchain && vk->swapchain.current_image < frame->fb_window.size();
    const Color clear = into_window ? tone_mapped(frame->clear_color) : frame->clear_color;
    VkClearValue clears[2] = {};
    clears[0].color = {{clear.r, clear.g, clear.b, clear.a}};
    clears[1].depthStencil = {1.0f, 0};
    VkRenderPassBeginInfo pass = {VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    pass.renderPass = vk->geometry_render_pass;
    pass.framebuffer = into_window ? frame->fb_window[vk->swapchain.current_image] : frame->fb_geometry;
    pass.renderArea = {{0, 0}, extent};
    pass.clearValueCount = 2;
    pass.pClearValues = clears;

    // With a render scale below 1 the 3-D scene is drawn into its own smaller
    // target first, then stretched into the geometry target under the text and
    // sprites, which keep the window's size.
    const bool scaled = frame->fb_scene && frame->upscale_descriptor_set && usable(s.p.upscale);
    if (scaled) {
        VkExtent2D scene_extent = frame->rt_scene.extent;
        // The scene pass reuses the geometry pass's begin info and clears, on the smaller target.
        VkRenderPassBeginInfo scene_pass = pass;
        scene_pass.framebuffer = frame->fb_scene;
        scene_pass.renderArea = {{0, 0}, scene_extent};
        vkd.vkCmdBeginRenderPass(cb, &scene_pass, VK_SUBPASS_CONTENTS_INLINE);
        record_geometry(s, cb, scene_extent, Cameras::Scene);
        vkd.vkCmdEndRenderPass(cb);
        const Render_Target* scene = &frame->rt_scene;
        // With multisampling, an empty pass with the resolve render pass resolves the samples at
        // its end, and the single-sample copy is what gets stretched.
        if (vk->sample_count != VK_SAMPLE_COUNT_1_BIT) {
            scene_pass.renderPass = vk->resolve_render_pass;
            scene_pass.framebuffer = frame->fb_scene_resolve;
            scene_pass.clearValueCount = 0;
            scene_pass.pClearValues = nullptr;
            vkd.vkCmdBeginRenderPass(cb, &scene_pass, VK_SUBPASS_CONTENTS_INLINE);
            vkd.vkCmdEndRenderPass(cb);
            scene = &frame->rt_scene_resolve;
        }
        // The scene's target moves to the shader-read layout before the upscale pipeline samples
        // it.
        VkImageMemoryBarrier scene_to_read =
            image_barrier(scene->image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                          VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT);
        vkd.vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr, 0,
                                 nullptr, 1, &scene_to_read);
        write_image_descriptor(vk, frame->upscale_descriptor_set, 1, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, VK_NULL_HANDLE, scene->view);

        vkd.vkCmdBeginRenderPass(cb, &pass, VK_SUBPASS_CONTENTS_INLINE);
        // The stretched scene is a six-vertex quad drawn with no depth test or writes over the
        // cleared window-sized target; text and sprites then go on top.
        set_dynamic_state(cb, {0, 0, f32(extent.width), f32(extent.height), 0, 1}, extent, VK_COMPARE_OP_ALWAYS, false,
                          VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
        vkd.vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s.p.upscale->pipeline);
        bind_set(cb, s.p.upscale, 0, frame->upscale_descriptor_set);
        vkd.vkCmdDraw(cb, 6, 1, 0, 0);
        record_geometry(s, cb, extent, Cameras::Screen);
    } else {
        vkd.vkCmdBeginRenderPass(cb, &pass, VK_SUBPASS_CONTENTS_INLINE);
        record_geometry(s, cb, extent, Cameras::All);
    }
    vkd.vkCmdEndRenderPass(cb);

    // On both paths the picking pass follows the geometry pass, using the world camera's offset.
    u32 world_camera_offset = u32(render_commands.camera_world.gpu_index * s.camera_stride);
    if (into_window) {
        frame_extras.record_picking_pass(cb, frame->frame_descriptor_set, world_camera_offset);
        finish_in_window(s, cb);
        return;
    }

    // The same begin info serves the resolve and composition passes, neither of which clears.
    pass.clearValueCount = 0;
    pass.pClearValues = nullptr;
    // One sample: the composition reads the geometry target, nothing to resolve.
    const Render_Target* scene = &frame->rt_geometry;
    if (vk->sample_count != VK_SAMPLE_COUNT_1_BIT) {
        pass.renderPass = vk->resolve_render_pass;
        pass.framebuffer = frame->fb_resolve;
        vkd.vkCmdBeginRenderPass(cb, &pass, VK_SUBPASS_CONTENTS_INLINE);
        vkd.vkCmdEndRenderPass(cb);
        scene = &frame->rt_resolve;
    }

    frame_extras.record_picking_pass(cb, frame->frame_descriptor_set, world_camera_offset);

    VkImageMemoryBarrier scene_to_read =
        image_barrier(scene->image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                      VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT);
    vkd.vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr, 0, nullptr,
                             1, &scene_to_read);
    // The composition set gets its image every frame, and it samples the resolved target when
    // there is one.
    write_image_descriptor(vk, frame->composition_descriptor_set, 1, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, VK_NULL_HANDLE, scene->view);

    pass.renderPass = vk->composition_render_pass;
    pass.framebuffer = frame->fb_composition;
    vkd.vkCmdBeginRenderPass(cb, &pass, VK_SUBPASS_CONTENTS_INLINE);
    if (usable(s.p.composition)) {
        set_dynamic_state(cb, {0, 0, f32(extent.width), f32(extent.height), 0, 1}, extent, VK_COMPARE_OP_LESS_OR_EQUAL, false,
                          VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
        vkd.vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s.p.composition->pipeline);
        bind_set(cb, s.p.composition, 0, frame->composition_descriptor_set);
        vkd.vkCmdDraw(cb, 6, 1, 0, 0);
    }
    vkd.vkCmdEndRenderPass(cb);

    VkImage swapchain_image = vk->swapchain.images[vk->swapchain.current_image];
    // The swapchain image's old contents are discarded, since the copy overwrites it whole; after
    // the copy it moves to the present layout.
    VkImageMemoryBarrier before_copy[2] = {
        image_barrier(frame->rt_composition.image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                      VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT),
        image_barrier(swapchain_image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                      VK_ACCESS_TRANSFER_WRITE_BIT)};
    vkd.vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 2,
                             before_copy);
    copy_whole_image(cb, frame->rt_composition.image, swapchain_image, extent);
    VkImageMemoryBarrier to_present = image_barrier(swapchain_image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                                    VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_ACCESS_TRANSFER_WRITE_BIT, 0);
    vkd.vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 0, nullptr, 1, &to_present);
    vkd.vkEndCommandBuffer(cb);
}

}  // namespace

// Called before gameplay submits for the frame: it empties the frame's linear allocator and the
// render commands, and releases the current frame if it was prepared.
void begin_frame() {
    linear_reset(&vulkan_context.allocators.frame);
    clear_render_commands();
    GPU_Frame* frame = &render_context.gpu_frames[render_context.gpu_frame_current];
    if (frame->prepared) release_frame(&vulkan_context, frame);
}

// Returns false without submitting or moving to the next frame in flight when preparation or the
// acquire fails; the next call then uses the same frame slot.
bool draw_frame() {
    Vulkan_Context* vk = &vulkan_context;
    Render_Context* render = &render_context;
    Frame_Setup s;
    s.vk = vk;
    s.frame = &render->gpu_frames[render->gpu_frame_current];
    s.camera_stride = uniform_aligned(*vk, sizeof(UBO_Camera));
    s.object_stride = uniform_aligned(*vk, sizeof(GPU_Object));
    s.p = pipelines();
    // The default set falls back to white, and the blockout and particle sets fall back to the
    // default; any of them may still be null, which the draws check.
    VkDescriptorSet white = texture_set(default_assets.white_texture, VK_NULL_HANDLE);
    s.default_texture_set = texture_set(default_assets.texture, white);
    s.blockout_texture_set = texture_set(default_assets.blockout_texture, s.default_texture_set);
    s.particle_texture_set = texture_set(default_assets.particle, s.default_texture_set);

    // Brushes edited this frame show their new shape in this frame.
    for (Render_Layer& layer : render_commands.camera_world.layers)
        for (const Render_Brush& command : layer.render_brushes)
            if (Brush_Entity* entity = get_entity(command.brush)) {
                // Only the world camera's brushes are rebuilt and uploaded, before the shadow
                // signature and the draws read their meshes.
                rebuild_brush(&entity->brush);
                update_brush_mesh(&entity->brush);
            }
    release_handed_back_brush_meshes();

    release_frame(vk, s.frame);  // a frame drawn without begin_frame still starts clean
    u64 prepare_start = clock_now_ns();
    // Debug names count frames from 1.
    bool prepared = prepare_frame(&s, render, render->gpu_frame_current + 1);
    u64 prepare_ns = clock_now_ns() - prepare_start;
    if (!prepared) return false;
    if (!acquire_swapchain_image(vk, render, s.frame)) return false;
    u64 record_start = clock_now_ns();
    record_frame(s);
    last_frame_cpu_ns = prepare_ns + (clock_now_ns() - record_start);

    // The window's image is first written by the copy, or by the geometry pass
    // when the frame is drawn straight into it.
    VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_TRANSFER_BIT;
    // Both stages are waited on whenever drawing into the window is enabled, since record_frame
    // may still take the copy path.
    if (vk->graphics.draw_into_swapchain) wait_stage |= VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSubmitInfo submit = {VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = &s.frame->ready;
    submit.pWaitDstStageMask = &wait_stage;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &s.frame->command_buffer;
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &s.frame->finished;
    VkPresentInfoKHR present = {VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &s.frame->finished;
    present.swapchainCount = 1;
    present.pSwapchains = &vk->swapchain.handle;
    present.pImageIndices = &vk->swapchain.current_image;
    {
        // Submit and present run under mutex_queue; is_rendering is signalled once the frame's
        // commands finish.
        std::lock_guard<std::mutex> guard(vk->sync.mutex_queue);
        vkd.vkQueueSubmit(vk->graphics_queue, 1, &submit, s.frame->is_rendering);
        // An out-of-date result here is caught by the next acquire.
        vkd.vkQueuePresentKHR(vk->graphics_queue, &present);
    }
    // Frames in flight are used in turn: with MAX_FRAMES_IN_FLIGHT 2, the slots go 0, 1, 0, 1.
    render->gpu_frame_current = (render->gpu_frame_current + 1) % Render_Context::MAX_FRAMES_IN_FLIGHT;
    return true;
}
