#pragma once
// The one Vulkan context: instance, device, memory blocks and their allocators,
// surface, swapchain and render passes.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <vulkan/vulkan_core.h>

#include "render/gpu_allocator.h"
#include "render/graphics_quality.h"
#include "render/vulkan_commands.h"

struct Platform_Window;
struct GPU_Frame;

struct Memory_Types {
    u32 cpu_memory = 0;
    u32 gpu_memory = 0;
    u32 shared_memory = 0;
};

struct Memory {
    VkDeviceMemory cpu_memory = VK_NULL_HANDLE;
    VkDeviceMemory gpu_memory = VK_NULL_HANDLE;
    VkDeviceMemory shared_memory = VK_NULL_HANDLE;
    VkDeviceMemory staging_memory = VK_NULL_HANDLE;
    VkDeviceMemory frame_memory = VK_NULL_HANDLE;
};

struct Memory_Ptrs {
    void* cpu_memory = nullptr;
    void* shared_memory = nullptr;
    void* staging_memory = nullptr;
    void* frame_memory = nullptr;
};

struct Allocators {
    GPU_LinearAllocator cpu;
    GPU_FreeListAllocator gpu;
    GPU_FreeListAllocator shared;
    GPU_LinearAllocator staging;
    GPU_LinearAllocator frame;
};

struct Synchronization {
    std::mutex mutex_queue;  // held around every queue submission
};

struct Swapchain {
    VkSwapchainKHR handle = VK_NULL_HANDLE;
    u32 current_image = 0;
    std::vector<VkImage> images;
    std::vector<VkImageView> views;  // one per image when the frame is drawn into them
    VkExtent2D extent = {};  // the size the swapchain was made for
    bool initialized = false;
};

struct Vulkan_Per_Thread {
    VkCommandPool command_pool = VK_NULL_HANDLE;
    VkDescriptorPool descriptor_pool = VK_NULL_HANDLE;  // the frames' sets, freed every frame
    std::vector<VkDescriptorPool> lasting_descriptor_pools;  // see descriptor_pools.h
};

struct Render_Target {
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkExtent2D extent = {};
};

struct Vulkan_Context {
    static constexpr VkPresentModeKHR DEFAULT_PRESENT_MODE = VK_PRESENT_MODE_FIFO_KHR;
    static constexpr u64 CPU_MEMORY_SIZE = 0x10000000;
    static constexpr u64 GPU_MEMORY_SIZE = 0x10000000;
    static constexpr u64 SHARED_MEMORY_SIZE = 0x8000000;
    static constexpr u64 STAGING_MEMORY_SIZE = 0x10000000;
    static constexpr u64 FRAME_MEMORY_SIZE = 0x1000000;
    static constexpr VkFormat COMPOSITION_FRAMEBUFFER_FORMAT = VK_FORMAT_R8G8B8A8_UNORM;
    static constexpr VkFormat DEPTH_FRAMEBUFFER_FORMAT = VK_FORMAT_D32_SFLOAT;
    static constexpr bool SETUP_OBJECT_NAMES = true;

    VkInstance instance = VK_NULL_HANDLE;
    VkDebugReportCallbackEXT debug_callback = VK_NULL_HANDLE;
    VkPhysicalDevice physical_device = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties physical_device_props = {};
    VkPhysicalDeviceMemoryProperties memory_properties = {};
    Memory_Types memory_types;
    Memory memory;
    Memory_Ptrs memory_ptrs;
    Allocators allocators;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue graphics_queue = VK_NULL_HANDLE;
    VkCommandBuffer command_buffer = VK_NULL_HANDLE;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkSurfaceCapabilitiesKHR surface_capabilities = {};
    VkSurfaceFormatKHR surface_format = {};
    VkRenderPass geometry_render_pass = VK_NULL_HANDLE;
    VkRenderPass resolve_render_pass = VK_NULL_HANDLE;
    VkRenderPass composition_render_pass = VK_NULL_HANDLE;
    VkRenderPass shadow_render_pass = VK_NULL_HANDLE;
    Swapchain swapchain;
    Synchronization sync;
    std::vector<VkLayerProperties> available_layers;
    std::vector<VkExtensionProperties> available_extensions;
    VkPresentModeKHR current_present_mode = DEFAULT_PRESENT_MODE;
    VkAllocationCallbacks vk_allocator = {};

    // The sample count of the geometry targets: the largest count up to the quality
    // level's that the device supports for colour and depth.
    VkSampleCountFlagBits sample_count = VK_SAMPLE_COUNT_1_BIT;
    bool has_debug_utils = false;

    // Taken from init_vulkan's options: the validation layer, and a quality level
    // that replaces the one chosen from the device type.
    bool request_validation = false;
    bool has_quality_override = false;
    Graphics_Quality quality_override = Graphics_Quality::High;
    f32 render_scale = 1;
    // What the frame is built with, fixed when the device is chosen.
    Graphics_Settings graphics;
};

// The process's context; valid once init_vulkan succeeded.
extern Vulkan_Context vulkan_context;
extern thread_local Vulkan_Per_Thread* vk_thread;

// Validation reports (errors, warnings, performance warnings) seen since start.
extern std::atomic<u64> vulkan_validation_message_count;

// What the program asks of the context at its start.
struct Vulkan_Options {
    bool validation = false;  // load the validation layer
    bool has_quality_override = false;
    Graphics_Quality quality_override = Graphics_Quality::High;  // instead of the device type's
    f32 render_scale = 1;  // see Graphics_Settings
};

bool init_vulkan(Vulkan_Context* vk, const Platform_Window& window, const Vulkan_Options& options);
// The colour format of the geometry targets: the window's when the frame is drawn
// into the swapchain images, else the quality level's.
VkFormat scene_target_format(const Vulkan_Context& vk);
bool create_per_thread_resources(Vulkan_Context* vk);
bool create_swapchain(Vulkan_Context* vk, VkPresentModeKHR present_mode);
void destroy_swapchain(Vulkan_Context* vk);
// Refreshes the surface capabilities; false when the query failed.
bool refresh_surface_capabilities(Vulkan_Context* vk);

// Ends the command buffer, submits it under the queue mutex, waits for the queue
// and frees the buffer back to the calling thread's pool.
void submit_immediately(Vulkan_Context* vk, VkCommandBuffer command_buffer);
// Allocates and begins a one-time command buffer from the calling thread's pool.
VkCommandBuffer begin_immediate_commands(Vulkan_Context* vk);

void set_object_name(Vulkan_Context* vk, VkObjectType type, u64 handle, std::string_view name);
template <typename Handle>
void set_object_name(Vulkan_Context* vk, VkObjectType type, Handle handle, std::string_view name) {
    set_object_name(vk, type, u64(reinterpret_cast<uintptr_t>(handle)), name);
}

const char* present_mode_name(VkPresentModeKHR mode);
// IMMEDIATE → MAILBOX → FIFO → IMMEDIATE.
VkPresentModeKHR next_present_mode(VkPresentModeKHR mode);
// The "toggle vsync (%)" command's name for the current mode.
std::string toggle_vsync_command_name(const Vulkan_Context& vk);

// Pure choices made during initialisation, kept apart so they can be checked
// without a device.
u32 swapchain_image_count(const VkSurfaceCapabilitiesKHR& capabilities);
VkSurfaceFormatKHR choose_surface_format(const std::vector<VkSurfaceFormatKHR>& formats);
VkSampleCountFlagBits choose_sample_count(VkSampleCountFlags color_counts, VkSampleCountFlags depth_counts, VkSampleCountFlagBits wanted);
// The lowest memory type with all of `required` and none of `forbidden`. When none
// has them, the lowest type with all of `fallback_required`; false if none at all.
bool choose_memory_type(const VkPhysicalDeviceMemoryProperties& properties, VkMemoryPropertyFlags required,
                        VkMemoryPropertyFlags forbidden, VkMemoryPropertyFlags fallback_required, u32* index, bool* exact);
