#pragma once
// The render context: the two frames in flight with their per-frame buffers,
// synchronisation objects and render targets.
#include <initializer_list>
#include <string_view>
#include <vector>

#include "core/math.h"
#include "render/gpu_buffer.h"
#include "render/vulkan_context.h"

// An image that a frame used and that goes once the frame's fence has signalled.
struct Transient_Image {
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    GPU_Allocation allocation;
    GPU_FreeListAllocator* allocator = nullptr;  // where its memory came from
};

struct GPU_Frame {
    VkCommandBuffer command_buffer = VK_NULL_HANDLE;
    Render_Target rt_depth, rt_geometry, rt_resolve, rt_composition, rt_gui, rt_shadow;
    VkFramebuffer fb_geometry = VK_NULL_HANDLE;
    VkFramebuffer fb_composition = VK_NULL_HANDLE;
    VkFramebuffer fb_resolve = VK_NULL_HANDLE;
    VkFramebuffer fb_gui = VK_NULL_HANDLE;
    VkFramebuffer fb_shadow = VK_NULL_HANDLE;
    // When the frame is drawn into the window's images: the geometry pass into
    // swapchain image i with this frame's depth.
    std::vector<VkFramebuffer> fb_window;
    // With a render scale below 1: the 3-D scene at its smaller size (resolved into
    // rt_scene_resolve when multisampled), stretched into rt_geometry.
    Render_Target rt_scene_depth, rt_scene, rt_scene_resolve;
    VkFramebuffer fb_scene = VK_NULL_HANDLE;
    VkFramebuffer fb_scene_resolve = VK_NULL_HANDLE;
    VkDescriptorSet upscale_descriptor_set = VK_NULL_HANDLE;
    bool rt_initialized = false;  // the shadow target exists
    // What the shadow map holds (a hash of the sun's camera and every caster's
    // mesh and place); a frame whose casters are the same keeps it undrawn.
    u64 shadow_signature = 0;
    bool shadow_drawn = false;
    VkSemaphore ready = VK_NULL_HANDLE;     // image acquired
    VkSemaphore finished = VK_NULL_HANDLE;  // rendering finished
    VkFence is_rendering = VK_NULL_HANDLE;  // created signalled
    GPU_Buffer cameras_buffer, objects_buffer, particles_buffer, shadows_buffer;
    VkDescriptorSet frame_descriptor_set = VK_NULL_HANDLE;
    VkDescriptorSet objects_descriptor_set = VK_NULL_HANDLE;
    VkDescriptorSet particles_descriptor_set = VK_NULL_HANDLE;
    VkDescriptorSet composition_descriptor_set = VK_NULL_HANDLE;
    VkDescriptorSet shadows_descriptor_set = VK_NULL_HANDLE;
    VkDescriptorSet shadowmap_descriptor_set = VK_NULL_HANDLE;
    std::vector<Destroy_Buffer> transient_buffers;
    std::vector<Transient_Image> transient_images;
    Color clear_color = {0.1f, 0.1f, 0.1f, 1.0f};
    bool prepared = false;
};

struct Render_Context {
    static constexpr u32 MAX_FRAMES_IN_FLIGHT = 2;
    // Set before frames are drawn when the last one will be written as a screenshot:
    // a frame drawn into the window's image is then also copied into rt_composition,
    // which the window cannot be read back from once presented.
    bool keep_frames_for_screenshot = false;
    VkDescriptorSet composition_descriptor = VK_NULL_HANDLE;
    GPU_Frame gpu_frames[MAX_FRAMES_IN_FLIGHT];
    u32 gpu_frame_current = 0;
    Color clear_color = {0.1f, 0.1f, 0.1f, 1.0f};
};

extern Render_Context render_context;

// n rounded up to the device's minimum uniform-buffer offset alignment.
u64 uniform_aligned(const Vulkan_Context& vk, u64 n);

bool create_render_context(Vulkan_Context* vk, Render_Context* render);
// (Re)creates the surface-sized targets and framebuffers of both frames; the
// shadow target is made once and kept.
bool create_render_targets(Vulkan_Context* vk, Render_Context* render);


// One image with its memory and view; errors are logged.
bool create_target(Vulkan_Context* vk, Render_Target* target, VkFormat format, VkSampleCountFlagBits samples, VkImageUsageFlags usage,
                   VkExtent2D extent, std::string_view name);
void destroy_target(Vulkan_Context* vk, Render_Target* target);
bool create_framebuffer(Vulkan_Context* vk, VkRenderPass pass, std::initializer_list<VkImageView> views, VkExtent2D extent,
                        VkFramebuffer* framebuffer);
void destroy_framebuffer(Vulkan_Context* vk, VkFramebuffer* framebuffer);

// Waits for the frame's work, destroys its transient buffers and gives its command
// buffer and descriptor sets back to the pools.
void release_frame(Vulkan_Context* vk, GPU_Frame* frame);
// Waits for and releases every frame that still has work pending.
void release_pending_frames(Vulkan_Context* vk, Render_Context* render);
// True when the frame may be rendered; on an out-of-date or resized surface the
// swapchain and targets are recreated and the frame is skipped.
bool acquire_swapchain_image(Vulkan_Context* vk, Render_Context* render, GPU_Frame* frame);

// The "toggle vsync (%)" command: next present mode, swapchain made anew.
void toggle_vsync(Vulkan_Context* vk, Render_Context* render);
