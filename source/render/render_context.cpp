/*
 * Creates and tears down per-frame GPU resources: buffers, semaphores and fences in
 * create_render_context, and window-sized images and framebuffers in create_render_targets.
 * release_frame frees a frame's transient objects only after waiting on its fence.
 * acquire_swapchain_image and toggle_vsync rebuild the swapchain and render targets when the
 * surface changes, releasing pending frames and waiting for the device before anything is
 * destroyed. create_render_targets can be called again, because it first destroys what an earlier
 * call made.
 */
#include "render/render_context.h"

#include "core/log.h"
#include "render/frame_extras.h"

Render_Context render_context;

namespace {

// Order of preference: the configured gpu_memory type if allowed, then the first allowed
// device-local type, then the first allowed type of any kind. E.g. allowed bits 0b0110 with
// gpu_memory 0 skip type 0 and pick whichever of types 1 and 2 is device-local first.
u32 find_image_memory_type(const Vulkan_Context& vk, u32 allowed_types) {
    if (allowed_types & (1u << vk.memory_types.gpu_memory)) return vk.memory_types.gpu_memory;
    for (u32 i = 0; i < vk.memory_properties.memoryTypeCount; i += 1)
        if ((allowed_types & (1u << i)) && (vk.memory_properties.memoryTypes[i].propertyFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT)) return i;
    for (u32 i = 0; i < vk.memory_properties.memoryTypeCount; i += 1)
        if (allowed_types & (1u << i)) return i;
    return vk.memory_types.gpu_memory;
}

}  // namespace

// A failure returns early and leaves the handles made so far in target; destroy_target frees
// whichever of them are set.
bool create_target(Vulkan_Context* vk, Render_Target* target, VkFormat format, VkSampleCountFlagBits samples, VkImageUsageFlags usage,
                   VkExtent2D extent, std::string_view name) {
    VkImageCreateInfo image = {VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    image.imageType = VK_IMAGE_TYPE_2D;
    image.format = format;
    image.extent = {extent.width, extent.height, 1};
    image.mipLevels = 1;
    image.arrayLayers = 1;
    image.samples = samples;
    image.tiling = VK_IMAGE_TILING_OPTIMAL;
    image.usage = usage;
    image.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    image.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (vkd.vkCreateImage(vk->device, &image, &vk->vk_allocator, &target->image) != VK_SUCCESS) {
        log_in_section(LOG_SECTION_VULKAN, ERROR, "could not create render target %\n", name);
        return false;
    }
    set_object_name(vk, VK_OBJECT_TYPE_IMAGE, target->image, name);
    VkMemoryRequirements requirements = {};
    vkd.vkGetImageMemoryRequirements(vk->device, target->image, &requirements);
    VkMemoryAllocateInfo allocate = {VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    allocate.allocationSize = requirements.size;
    allocate.memoryTypeIndex = find_image_memory_type(*vk, requirements.memoryTypeBits);
    if (vkd.vkAllocateMemory(vk->device, &allocate, &vk->vk_allocator, &target->memory) != VK_SUCCESS) {
        log_in_section(LOG_SECTION_VULKAN, ERROR, "could not allocate memory for render target %\n", name);
        return false;
    }
    vkd.vkBindImageMemory(vk->device, target->image, target->memory, 0);
    target->extent = extent;
    // Only this exact depth format gets the depth aspect; every other format is viewed as colour.
    bool is_depth = format == Vulkan_Context::DEPTH_FRAMEBUFFER_FORMAT;
    VkImageViewCreateInfo view = {VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    view.image = target->image;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = format;
    view.subresourceRange = {VkImageAspectFlags(is_depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT), 0, 1, 0, 1};
    if (vkd.vkCreateImageView(vk->device, &view, &vk->vk_allocator, &target->view) != VK_SUCCESS) {
        log_in_section(LOG_SECTION_VULKAN, ERROR, "could not create the view of render target %\n", name);
        return false;
    }
    return true;
}

// Each handle is checked, so partly built targets can be passed, and resetting to {} makes a
// second call do nothing.
void destroy_target(Vulkan_Context* vk, Render_Target* target) {
    if (target->view) vkd.vkDestroyImageView(vk->device, target->view, &vk->vk_allocator);
    if (target->image) vkd.vkDestroyImage(vk->device, target->image, &vk->vk_allocator);
    if (target->memory) vkd.vkFreeMemory(vk->device, target->memory, &vk->vk_allocator);
    *target = {};
}

// views must follow the order of the render pass's attachments, e.g. colour then depth for the
// geometry pass.
bool create_framebuffer(Vulkan_Context* vk, VkRenderPass pass, std::initializer_list<VkImageView> views, VkExtent2D extent,
                        VkFramebuffer* framebuffer) {
    VkFramebufferCreateInfo info = {VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
    info.renderPass = pass;
    info.attachmentCount = u32(views.size());
    info.pAttachments = views.begin();
    info.width = extent.width;
    info.height = extent.height;
    info.layers = 1;
    if (vkd.vkCreateFramebuffer(vk->device, &info, &vk->vk_allocator, framebuffer) != VK_SUCCESS) {
        log_in_section(LOG_SECTION_VULKAN, ERROR, "could not create a framebuffer\n");
        return false;
    }
    return true;
}

// Accepts a null handle and leaves the handle null, so old framebuffers can be destroyed
// unconditionally before a rebuild.
void destroy_framebuffer(Vulkan_Context* vk, VkFramebuffer* framebuffer) {
    if (*framebuffer) vkd.vkDestroyFramebuffer(vk->device, *framebuffer, &vk->vk_allocator);
    *framebuffer = VK_NULL_HANDLE;
}

namespace {

VkSemaphore make_semaphore(Vulkan_Context* vk) {
    VkSemaphoreCreateInfo info = {VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    VkSemaphore semaphore = VK_NULL_HANDLE;
    vkd.vkCreateSemaphore(vk->device, &info, &vk->vk_allocator, &semaphore);
    return semaphore;
}

}  // namespace

// Rounds n up to the larger of the uniform and storage offset alignments: with 256 and 64, 264
// becomes 512 and 76 becomes 256. An alignment of 0 returns n unchanged.
u64 uniform_aligned(const Vulkan_Context& vk, u64 n) {
    u64 alignment = vk.physical_device_props.limits.minUniformBufferOffsetAlignment;
    // Storage-buffer slots share the stride, so it must also suit their alignment.
    u64 storage = vk.physical_device_props.limits.minStorageBufferOffsetAlignment;
    if (storage > alignment) alignment = storage;
    if (alignment == 0) return n;
    return (n + alignment - 1) / alignment * alignment;
}

// Per frame: 100 camera slots and 100000 object slots, each padded by uniform_aligned, plus a
// fixed 48,000,000-byte particles buffer and a 512-byte shadows buffer; names use 1-based frame
// numbers. The fence starts signalled, so the first wait on it returns at once. A buffer failure
// returns false with earlier frames already built.
bool create_render_context(Vulkan_Context* vk, Render_Context* render) {
    for (u32 i = 0; i < Render_Context::MAX_FRAMES_IN_FLIGHT; i += 1) {
        GPU_Frame& frame = render->gpu_frames[i];
        u32 n = i + 1;
        bool ok = create_buffer(vk, &vk->allocators.shared, 100 * uniform_aligned(*vk, 264), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                                format("Frame %: Cameras buffer", n), &frame.cameras_buffer) &&
                  create_buffer(vk, &vk->allocators.shared, 100000 * uniform_aligned(*vk, 76), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
                                format("Frame %: Object buffer", n), &frame.objects_buffer) &&
                  create_buffer(vk, &vk->allocators.shared, 48000000, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, format("Frame %: Particles buffer", n),
                                &frame.particles_buffer) &&
                  create_buffer(vk, &vk->allocators.shared, 512, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, format("Frame %: Shadows buffer", n),
                                &frame.shadows_buffer);
        if (!ok) {
            log_in_section(LOG_SECTION_VULKAN, ERROR, "could not create the buffers of frame %\n", n);
            return false;
        }
        frame.ready = make_semaphore(vk);
        frame.finished = make_semaphore(vk);
        VkFenceCreateInfo fence = {VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        fence.flags = VK_FENCE_CREATE_SIGNALED_BIT;
        vkd.vkCreateFence(vk->device, &fence, &vk->vk_allocator, &frame.is_rendering);
    }
    render->gpu_frame_current = 0;
    render->clear_color = {0.1f, 0.1f, 0.1f, 1.0f};
    return true;
}

bool create_render_targets(Vulkan_Context* vk, Render_Context* render) {
    VkExtent2D extent = vk->swapchain.extent;
    const VkSampleCountFlagBits samples = vk->sample_count;
    const bool multisampled = samples != VK_SAMPLE_COUNT_1_BIT;
    const VkFormat color = scene_target_format(*vk);
    const VkFormat depth = Vulkan_Context::DEPTH_FRAMEBUFFER_FORMAT;
    const VkFormat composition = Vulkan_Context::COMPOSITION_FRAMEBUFFER_FORMAT;
    const VkImageUsageFlags sampled_source = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    // A frame drawn into the window is copied into the composition target to be kept.
    const VkImageUsageFlags kept_copy = vk->graphics.draw_into_swapchain ? VK_IMAGE_USAGE_TRANSFER_DST_BIT : 0;
    // Every window-sized framebuffer and target is destroyed first, so the same call serves both
    // first creation and a resize.
    for (u32 i = 0; i < Render_Context::MAX_FRAMES_IN_FLIGHT; i += 1) {
        GPU_Frame& frame = render->gpu_frames[i];
        u32 n = i + 1;
        destroy_framebuffer(vk, &frame.fb_geometry);
        destroy_framebuffer(vk, &frame.fb_resolve);
        destroy_framebuffer(vk, &frame.fb_composition);
        destroy_framebuffer(vk, &frame.fb_gui);
        destroy_framebuffer(vk, &frame.fb_scene);
        destroy_framebuffer(vk, &frame.fb_scene_resolve);
        for (VkFramebuffer& framebuffer : frame.fb_window) destroy_framebuffer(vk, &framebuffer);
        frame.fb_window.clear();
        destroy_target(vk, &frame.rt_scene_depth);
        destroy_target(vk, &frame.rt_scene);
        destroy_target(vk, &frame.rt_scene_resolve);
        destroy_target(vk, &frame.rt_depth);
        destroy_target(vk, &frame.rt_geometry);
        destroy_target(vk, &frame.rt_resolve);
        destroy_target(vk, &frame.rt_composition);
        destroy_target(vk, &frame.rt_gui);

        // The shadow map's size comes from settings, not the window, so it is built only on the
        // first successful call for each frame.
        if (!frame.rt_initialized) {
            VkExtent2D shadow_extent = {vk->graphics.shadow_map_size, vk->graphics.shadow_map_size};
            if (!create_target(vk, &frame.rt_shadow, depth, VK_SAMPLE_COUNT_1_BIT,
                               VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, shadow_extent, format("Frame %: Shadow map", n)))
                return false;
            if (!create_framebuffer(vk, vk->shadow_render_pass, {frame.rt_shadow.view}, shadow_extent, &frame.fb_shadow)) return false;
            frame.rt_initialized = true;
        }
        // && stops at the first failure. Resolve targets and framebuffers are made only when
        // multisampled and stay null otherwise.
        bool ok = create_target(vk, &frame.rt_depth, depth, samples, sampled_source | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, extent,
                                format("Frame %: Depth", n)) &&
                  create_target(vk, &frame.rt_geometry, color, samples, sampled_source | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, extent,
                                format("Frame %: Geometry", n)) &&
                  (!multisampled || create_target(vk, &frame.rt_resolve, color, VK_SAMPLE_COUNT_1_BIT,
                                                  sampled_source | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, extent, format("Frame %: Resolve", n))) &&
                  create_target(vk, &frame.rt_composition, composition, VK_SAMPLE_COUNT_1_BIT,
                                sampled_source | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | kept_copy, extent, format("Frame %: Composition", n)) &&
                  create_target(vk, &frame.rt_gui, composition, VK_SAMPLE_COUNT_1_BIT, sampled_source | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                                extent, format("Frame %: GUI", n)) &&
                  create_framebuffer(vk, vk->geometry_render_pass, {frame.rt_geometry.view, frame.rt_depth.view}, extent, &frame.fb_geometry) &&
                  (!multisampled ||
                   create_framebuffer(vk, vk->resolve_render_pass, {frame.rt_geometry.view, frame.rt_resolve.view}, extent, &frame.fb_resolve)) &&
                  create_framebuffer(vk, vk->composition_render_pass, {frame.rt_composition.view}, extent, &frame.fb_composition) &&
                  create_framebuffer(vk, vk->composition_render_pass, {frame.rt_gui.view}, extent, &frame.fb_gui);
        if (!ok) return false;
        // One framebuffer per swapchain image, each sharing this frame's depth target.
        for (VkImageView view : vk->swapchain.views) {
            frame.fb_window.push_back(VK_NULL_HANDLE);
            if (!create_framebuffer(vk, vk->geometry_render_pass, {view, frame.rt_depth.view}, extent, &frame.fb_window.back())) return false;
        }
        // Reduced-size scene targets exist only when render_scale is below 1; the scene depth
        // target is not made samplable.
        if (vk->graphics.render_scale < 1) {
            VkExtent2D scene = scaled_scene_extent(extent, vk->graphics.render_scale);
            ok = create_target(vk, &frame.rt_scene_depth, depth, samples, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, scene,
                               format("Frame %: Scene depth", n)) &&
                 create_target(vk, &frame.rt_scene, color, samples, sampled_source | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, scene,
                               format("Frame %: Scene", n)) &&
                 (!multisampled || create_target(vk, &frame.rt_scene_resolve, color, VK_SAMPLE_COUNT_1_BIT,
                                                 sampled_source | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, scene, format("Frame %: Scene resolve", n))) &&
                 create_framebuffer(vk, vk->geometry_render_pass, {frame.rt_scene.view, frame.rt_scene_depth.view}, scene, &frame.fb_scene) &&
                 (!multisampled ||
                  create_framebuffer(vk, vk->resolve_render_pass, {frame.rt_scene.view, frame.rt_scene_resolve.view}, scene, &frame.fb_scene_resolve));
            if (!ok) return false;
        }
    }
    VkExtent2D scene = vk->graphics.render_scale < 1 ? scaled_scene_extent(extent, vk->graphics.render_scale) : extent;
    log_in_section(LOG_SECTION_VULKAN, NONE, "render scale: % (the scene at % x %)\n", vk->graphics.render_scale, scene.width, scene.height);
    // Other surface-sized targets (the editor's picking image) follow.
    frame_extras.render_targets_recreated(vk);
    return true;
}

// A frame never prepared is left alone. The fence wait comes first, because the buffers, images,
// command buffer and descriptor sets freed below may still be in use until it signals.
void release_frame(Vulkan_Context* vk, GPU_Frame* frame) {
    if (!frame->prepared) return;
    vkd.vkWaitForFences(vk->device, 1, &frame->is_rendering, VK_TRUE, UINT64_MAX);
    for (Destroy_Buffer& entry : frame->transient_buffers) destroy_buffer(vk, &entry.buffer, entry.allocator, entry.allocator_type);
    frame->transient_buffers.clear();
    for (Transient_Image& entry : frame->transient_images) {
        if (entry.view) vkd.vkDestroyImageView(vk->device, entry.view, &vk->vk_allocator);
        if (entry.image) vkd.vkDestroyImage(vk->device, entry.image, &vk->vk_allocator);
        if (entry.allocator) free_allocation(&entry.allocation, entry.allocator, GPU_Allocator_Type::Free_List);
    }
    frame->transient_images.clear();
    if (frame->command_buffer) vkd.vkFreeCommandBuffers(vk->device, vk_thread->command_pool, 1, &frame->command_buffer);
    frame->command_buffer = VK_NULL_HANDLE;
    VkDescriptorSet* sets[] = {&frame->frame_descriptor_set, &frame->objects_descriptor_set, &frame->particles_descriptor_set,
                               &frame->composition_descriptor_set, &frame->shadows_descriptor_set, &frame->shadowmap_descriptor_set,
                               &frame->upscale_descriptor_set};
    for (VkDescriptorSet* set : sets) {
        // Each set is nulled after freeing, so a second release finds nothing to free.
        if (*set) vkd.vkFreeDescriptorSets(vk->device, vk_thread->descriptor_pool, 1, set);
        *set = VK_NULL_HANDLE;
    }
    frame->prepared = false;
}

// Waits for and frees every in-flight frame, e.g. before the swapchain is rebuilt.
void release_pending_frames(Vulkan_Context* vk, Render_Context* render) {
    for (GPU_Frame& frame : render->gpu_frames) release_frame(vk, &frame);
}

// Returns true only when an image was acquired at the current size; only then are the frame's
// fence and command buffer reset for reuse. Every other path returns false and the frame is to be
// skipped; after a rebuild the swapchain, the targets and the frame's ready semaphore are all new.
bool acquire_swapchain_image(Vulkan_Context* vk, Render_Context* render, GPU_Frame* frame) {
    // No swapchain (it could not be made while the window had no size): make it now.
    VkResult result = VK_ERROR_OUT_OF_DATE_KHR;
    if (vk->swapchain.handle)
        result = vkd.vkAcquireNextImageKHR(vk->device, vk->swapchain.handle, UINT64_MAX, frame->ready, VK_NULL_HANDLE,
                                           &vk->swapchain.current_image);
    bool resized = false;
    if (result == VK_SUCCESS) {
        refresh_surface_capabilities(vk);
        // Some surfaces go on presenting at the old size after a resize; compare sizes as well.
        VkExtent2D now = vk->surface_capabilities.currentExtent;
        // 0xFFFFFFFF in currentExtent means the surface takes the swapchain's size, so it cannot
        // report a resize.
        resized = now.width != 0xFFFFFFFFu && (now.width != vk->swapchain.extent.width || now.height != vk->swapchain.extent.height);
        if (!resized) {
            vkd.vkResetFences(vk->device, 1, &frame->is_rendering);
            if (frame->command_buffer) vkd.vkResetCommandBuffer(frame->command_buffer, 0);
            return true;
        }
    } else if (result != VK_SUBOPTIMAL_KHR && result != VK_ERROR_OUT_OF_DATE_KHR) {
        // Any other failure is logged and the swapchain is left as it is.
        log_in_section(LOG_SECTION_VULKAN, ERROR, "could not acquire a swapchain image (error %)\n", s32(result));
        return false;
    }

    // Suboptimal, out of date, no swapchain yet, or a changed size all reach this rebuild.
    release_pending_frames(vk, render);
    refresh_surface_capabilities(vk);
    VkExtent2D extent = vk->surface_capabilities.currentExtent;
    if (extent.width == 0 || extent.height == 0) return false;  // minimised: skip frames until it has a size again
    // The acquire may have left the semaphore to be signalled; let the device settle first.
    vkd.vkDeviceWaitIdle(vk->device);
    destroy_swapchain(vk);
    if (!create_swapchain(vk, vk->current_present_mode)) return false;
    create_render_targets(vk, render);
    vk->swapchain.current_image = 0;
    // Replacing the semaphore after the idle wait gives the next acquire one with no signal
    // pending.
    vkd.vkDestroySemaphore(vk->device, frame->ready, &vk->vk_allocator);
    VkSemaphoreCreateInfo info = {VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    vkd.vkCreateSemaphore(vk->device, &info, &vk->vk_allocator, &frame->ready);
    return false;
}

// Switches to the next present mode and rebuilds the swapchain at once, after waiting for pending
// frames and the device.
void toggle_vsync(Vulkan_Context* vk, Render_Context* render) {
    vk->current_present_mode = next_present_mode(vk->current_present_mode);
    release_pending_frames(vk, render);
    vkd.vkDeviceWaitIdle(vk->device);
    destroy_swapchain(vk);
    refresh_surface_capabilities(vk);
    VkExtent2D extent = vk->surface_capabilities.currentExtent;
    // A window without size gets its swapchain at the next acquire that finds one.
    if (extent.width != 0 && extent.height != 0) {
        // The composition target's extent is the size the targets were last built at; they are
        // rebuilt when it differs from the new swapchain, or when drawing into the window.
        VkExtent2D before = render->gpu_frames[0].rt_composition.extent;
        // Framebuffers of the window's images go with the old swapchain.
        if (create_swapchain(vk, vk->current_present_mode) &&
            (before.width != vk->swapchain.extent.width || before.height != vk->swapchain.extent.height || vk->graphics.draw_into_swapchain))
            create_render_targets(vk, render);
    }
    log_in_section(LOG_SECTION_VULKAN, NONE, "present mode: %\n", present_mode_name(vk->current_present_mode));
}
