/*
 * Brings up Vulkan for the window in a fixed order: loader library, instance (with optional
 * validation and a debug report callback), first physical device and its quality settings, a
 * device with one queue of family 0, five memory blocks with their allocators, this thread's
 * command and descriptor pools, surface, render passes and swapchain. Each step logs and returns
 * false on failure, and init_vulkan stops at the first one. The global Vulkan_Context holds the
 * shared handles. The thread-local vk_thread holds the pools that immediate command buffers are
 * drawn from. The selection helpers are pure functions of their inputs.
 */
#include "render/vulkan_context.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "platform/window.h"
#include "render/window_surface.h"
#include "render/render_passes.h"
#include "render/vulkan_host_allocator.h"

Vulkan_Context vulkan_context;
// Set only by create_per_thread_resources, and only for the thread that called it; it is null on
// any thread that has not run it.
thread_local Vulkan_Per_Thread* vk_thread = nullptr;
// Counts error and warning reports from debug_report; it is atomic because the callback can run on
// more than one thread.
std::atomic<u64> vulkan_validation_message_count{0};

namespace {

// Matched as a substring both in VK_INSTANCE_LAYERS and in each available layer name.
const char* VALIDATION_LAYER = "VK_LAYER_KHRONOS_validation";

// Counts errors and both kinds of warning and logs them as errors; other reports go only to the
// verbose log.
VKAPI_ATTR VkBool32 VKAPI_CALL debug_report(VkDebugReportFlagsEXT flags, VkDebugReportObjectTypeEXT, u64, size_t, s32,
                                            const char* layer_prefix, const char* message, void*) {
    // The callback is registered for information reports too, but those are not counted as
    // problems.
    const VkDebugReportFlagsEXT problems =
        VK_DEBUG_REPORT_ERROR_BIT_EXT | VK_DEBUG_REPORT_WARNING_BIT_EXT | VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT;
    if (flags & problems) {
        vulkan_validation_message_count += 1;
        log_in_section(LOG_SECTION_VULKAN, ERROR, "%: %\n", layer_prefix, message);
    } else {
        // Information reports are many and harmless; they stay out of the error stream.
        log_in_section(LOG_SECTION_VULKAN, VERBOSE_ONLY, "%: %\n", layer_prefix, message);
    }
    // VK_FALSE lets the reported Vulkan call carry on instead of being aborted.
    return VK_FALSE;
}

// Joins the names of the set bits with " | " for the logs; e.g. 0x7 gives "DEVICE_LOCAL |
// HOST_VISIBLE | HOST_COHERENT", and no bits give "0".
std::string memory_flags_text(VkMemoryPropertyFlags flags) {
    std::string text;
    auto add = [&](VkMemoryPropertyFlags bit, const char* name) {
        if (!(flags & bit)) return;
        if (!text.empty()) text += " | ";
        text += name;
    };
    add(VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, "DEVICE_LOCAL");
    add(VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, "HOST_VISIBLE");
    add(VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, "HOST_COHERENT");
    add(VK_MEMORY_PROPERTY_HOST_CACHED_BIT, "HOST_CACHED");
    add(VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT, "LAZILY_ALLOCATED");
    add(VK_MEMORY_PROPERTY_PROTECTED_BIT, "PROTECTED");
    if (text.empty()) text = "0";
    return text;
}

// Resolves one block's memory type through choose_memory_type and logs the choice. A fallback type
// is warned about but still accepted; false only when no type passes either test.
bool pick_memory_type(Vulkan_Context* vk, const char* label, VkMemoryPropertyFlags required, VkMemoryPropertyFlags forbidden,
                      VkMemoryPropertyFlags fallback_required, u32* index) {
    bool exact = false;
    if (!choose_memory_type(vk->memory_properties, required, forbidden, fallback_required, index, &exact)) {
        log_in_section(LOG_SECTION_VULKAN, ERROR, "no memory type is usable for % memory\n", label);
        return false;
    }
    VkMemoryPropertyFlags flags = vk->memory_properties.memoryTypes[*index].propertyFlags;
    if (!exact)
        log_in_section(LOG_SECTION_VULKAN, WARNING, "no memory type matches % memory (%); using type % (%) instead\n", label,
                       memory_flags_text(required), *index, memory_flags_text(flags));
    log_in_section(LOG_SECTION_VULKAN, NONE, "% memory: %, %\n", label, *index, memory_flags_text(flags));
    return true;
}

// Allocates one whole block with the program's host allocation callbacks; on failure the VkResult
// is logged as a number.
bool allocate_block(Vulkan_Context* vk, const char* label, u64 size, u32 type, VkDeviceMemory* memory) {
    VkMemoryAllocateInfo info = {VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    info.allocationSize = size;
    info.memoryTypeIndex = type;
    VkResult result = vkd.vkAllocateMemory(vk->device, &info, &vk->vk_allocator, memory);
    if (result != VK_SUCCESS) {
        log_in_section(LOG_SECTION_VULKAN, ERROR, "could not allocate % memory %", label, s32(result));
        return false;
    }
    return true;
}

// Maps the whole block from offset 0; the pointer is kept in memory_ptrs and handed to the block's
// allocator.
bool map_block(Vulkan_Context* vk, const char* label, VkDeviceMemory memory, void** ptr) {
    VkResult result = vkd.vkMapMemory(vk->device, memory, 0, VK_WHOLE_SIZE, 0, ptr);
    if (result != VK_SUCCESS) {
        log_in_section(LOG_SECTION_VULKAN, ERROR, "could not map % memory %", label, s32(result));
        return false;
    }
    return true;
}

// Lists and logs what the loader offers, builds the layer and extension lists, creates the
// instance, loads its commands and registers the debug report callback when the extension is
// present.
bool create_instance(Vulkan_Context* vk, const Platform_Window& window) {
    u32 count = 0;
    vkl.vkEnumerateInstanceLayerProperties(&count, nullptr);
    vk->available_layers.resize(count);
    vkl.vkEnumerateInstanceLayerProperties(&count, vk->available_layers.data());
    // Count first, then fill; this second resize trims the list when fewer items come back than
    // were first reported.
    vk->available_layers.resize(count);
    count = 0;
    vkl.vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
    vk->available_extensions.resize(count);
    vkl.vkEnumerateInstanceExtensionProperties(nullptr, &count, vk->available_extensions.data());
    vk->available_extensions.resize(count);

    std::string text = "Available layers:\n";
    for (const VkLayerProperties& layer : vk->available_layers) text += format(" - % (%)\n", layer.layerName, layer.description);
    log_in_section(LOG_SECTION_VULKAN, NONE, "%", text);
    text = "Available extensions:\n";
    for (const VkExtensionProperties& e : vk->available_extensions) text += format(" - % (%)\n", e.extensionName, e.specVersion);
    log_in_section(LOG_SECTION_VULKAN, NONE, "%", text);

    // The layer costs much of the frame; it is loaded when asked for, on the command
    // line or through the loader's own variable (which loads it in any case).
    const char* env_layers = std::getenv("VK_INSTANCE_LAYERS");
    // Validation is wanted when the options ask for it or when VK_INSTANCE_LAYERS already names
    // the layer.
    bool want_validation = vk->request_validation || (env_layers && std::strstr(env_layers, VALIDATION_LAYER));
    std::vector<const char*> layers;
    // The layer is enabled only when the loader lists it, so asking for validation on a machine
    // without the layer still creates an instance without it.
    for (const VkLayerProperties& layer : vk->available_layers) {
        if (want_validation && std::strstr(layer.layerName, VALIDATION_LAYER)) {
            layers.push_back(VALIDATION_LAYER);
            break;
        }
    }
    std::vector<std::string> window_extensions;
    if (!window_vulkan_instance_extensions(window, &window_extensions)) {
        // The instance may still come up; the surface then fails with its own message.
        log_in_section(LOG_SECTION_VULKAN, WARNING, "the window cannot name the extensions its surface needs\n");
        window_extensions = {"VK_KHR_surface"};
    }
    // Debug report and debug utils are always requested; a driver without either makes
    // vkCreateInstance fail. The c_str pointers stay valid because window_extensions outlives the
    // create call.
    std::vector<const char*> extensions = {"VK_EXT_debug_report"};
    for (const std::string& name : window_extensions) extensions.push_back(name.c_str());
    extensions.push_back("VK_EXT_debug_utils");

    text = "Using layers:\n";
    for (const char* name : layers) text += format(" - %\n", name);
    log_in_section(LOG_SECTION_VULKAN, NONE, "%", text);
    text = "Using extensions:\n";
    for (const char* name : extensions) text += format(" - %\n", name);
    log_in_section(LOG_SECTION_VULKAN, NONE, "%", text);

    VkApplicationInfo application = {VK_STRUCTURE_TYPE_APPLICATION_INFO};
    application.pApplicationName = "Quillmere";
    application.applicationVersion = 1;
    application.pEngineName = "No-engine";
    application.engineVersion = 1;
    application.apiVersion = VK_API_VERSION_1_2;
    VkInstanceCreateInfo info = {VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    info.pApplicationInfo = &application;
    info.enabledLayerCount = u32(layers.size());
    info.ppEnabledLayerNames = layers.data();
    info.enabledExtensionCount = u32(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    // Created with the program's allocation callbacks, like the device, memory, pools and
    // swapchain in this file.
    VkResult result = vkl.vkCreateInstance(&info, &vk->vk_allocator, &vk->instance);
    log_in_section(LOG_SECTION_VULKAN, NONE, "create instance result: %\n", s32(result));
    if (result != VK_SUCCESS) {
        // Nothing can go on without an instance (no driver, or a missing extension).
        log_in_section(LOG_SECTION_VULKAN, ERROR, "could not create the Vulkan instance (error %)\n", s32(result));
        vk->instance = VK_NULL_HANDLE;
        return false;
    }
    // Must come before any vki call, including the debug-utils check and the callback registration
    // below.
    load_instance_commands(vk->instance);
    // set_object_name does nothing unless the instance returned the debug-utils naming entry
    // point.
    vk->has_debug_utils = vki.vkSetDebugUtilsObjectNameEXT != nullptr;

    VkDebugReportCallbackCreateInfoEXT callback = {VK_STRUCTURE_TYPE_DEBUG_REPORT_CALLBACK_CREATE_INFO_EXT};
    callback.flags = VK_DEBUG_REPORT_INFORMATION_BIT_EXT | VK_DEBUG_REPORT_WARNING_BIT_EXT |
                     VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT | VK_DEBUG_REPORT_ERROR_BIT_EXT;
    callback.pfnCallback = debug_report;
    if (vki.vkCreateDebugReportCallbackEXT)
        vki.vkCreateDebugReportCallbackEXT(vk->instance, &callback, &vk->vk_allocator, &vk->debug_callback);
    return true;
}

// Takes the first physical device listed, reads its properties and memory types, chooses the
// graphics preset and settles the multisample count.
bool choose_physical_device(Vulkan_Context* vk) {
    // Asking for a single device returns the first one; VK_INCOMPLETE only means that more devices
    // exist.
    u32 count = 1;
    VkPhysicalDevice device = VK_NULL_HANDLE;
    VkResult result = vki.vkEnumeratePhysicalDevices(vk->instance, &count, &device);
    if ((result != VK_SUCCESS && result != VK_INCOMPLETE) || count == 0 || !device) {
        log_in_section(LOG_SECTION_VULKAN, ERROR, "no Vulkan physical device (error %)\n", s32(result));
        return false;
    }
    vk->physical_device = device;
    vki.vkGetPhysicalDeviceProperties(device, &vk->physical_device_props);
    // Only the first queue family is read; family 0 is the one used for the queue, the command
    // pools and the surface check.
    u32 family_count = 1;
    VkQueueFamilyProperties family = {};
    vki.vkGetPhysicalDeviceQueueFamilyProperties(device, &family_count, &family);
    vki.vkGetPhysicalDeviceMemoryProperties(device, &vk->memory_properties);

    std::string text = format("physical device: % : %\n", vk->physical_device_props.deviceName, vk->physical_device_props.deviceID);
    for (u32 i = 0; i < vk->memory_properties.memoryTypeCount; i += 1)
        text += format(" -  memory %: %\n", i, memory_flags_text(vk->memory_properties.memoryTypes[i].propertyFlags));
    log_in_section(LOG_SECTION_VULKAN, NONE, "%", text);

    // A quality given on the command line wins over the one chosen from the device type. The
    // render scale is set after the preset replaces graphics, so the preset cannot undo it.
    Graphics_Quality quality = vk->has_quality_override ? vk->quality_override : quality_for_device_type(vk->physical_device_props.deviceType);
    vk->graphics = graphics_settings_for(quality);
    vk->graphics.render_scale = vk->render_scale;
    log_in_section(LOG_SECTION_VULKAN, NONE, "graphics quality: % (%, shadow map %)\n", graphics_quality_name(quality),
                   vk->has_quality_override ? "chosen on the command line" : "chosen for the device", vk->graphics.shadow_map_size);

    const VkPhysicalDeviceLimits& limits = vk->physical_device_props.limits;
    // A sample count must be usable both as an attachment and as a sampled image, for colour and
    // for depth alike.
    vk->sample_count = choose_sample_count(limits.framebufferColorSampleCounts & limits.sampledImageColorSampleCounts,
                                           limits.framebufferDepthSampleCounts & limits.sampledImageDepthSampleCounts,
                                           vk->graphics.max_samples);
    log_in_section(LOG_SECTION_VULKAN, NONE, "multisample count: %\n", u32(vk->sample_count));
    return true;
}

// Logs the device extensions, then creates the device with one queue, the swapchain and
// extended-dynamic-state extensions and two core features, loads the device table and fetches the
// queue.
bool create_device(Vulkan_Context* vk) {
    u32 count = 0;
    vki.vkEnumerateDeviceExtensionProperties(vk->physical_device, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> extensions(count);
    vki.vkEnumerateDeviceExtensionProperties(vk->physical_device, nullptr, &count, extensions.data());
    std::string text = "Allowed device extensions:\n";
    for (u32 i = 0; i < count; i += 1) text += format(" - % (%)\n", extensions[i].extensionName, extensions[i].specVersion);
    log_in_section(LOG_SECTION_VULKAN, NONE, "%", text);

    f32 priority = 1.0f;
    VkDeviceQueueCreateInfo queue = {VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queue.queueFamilyIndex = 0;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    // Both extensions are required, so device creation fails where either is missing; extended
    // dynamic state must also be switched on as a feature, through pNext below.
    const char* device_extensions[] = {"VK_KHR_swapchain", "VK_EXT_extended_dynamic_state"};
    VkPhysicalDeviceExtendedDynamicStateFeaturesEXT dynamic_state = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_EXTENDED_DYNAMIC_STATE_FEATURES_EXT};
    dynamic_state.extendedDynamicState = VK_TRUE;
    VkPhysicalDeviceFeatures features = {};
    features.fillModeNonSolid = VK_TRUE;
    features.samplerAnisotropy = VK_TRUE;
    VkDeviceCreateInfo info = {VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    info.pNext = &dynamic_state;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queue;
    // Must match the length of device_extensions.
    info.enabledExtensionCount = 2;
    info.ppEnabledExtensionNames = device_extensions;
    info.pEnabledFeatures = &features;
    VkResult result = vki.vkCreateDevice(vk->physical_device, &info, &vk->vk_allocator, &vk->device);
    if (result != VK_SUCCESS) {
        log_in_section(LOG_SECTION_VULKAN, ERROR, "could not create device with error %\n", s32(result));
        return false;
    }
    log_in_section(LOG_SECTION_VULKAN, NONE, "vkCreateDevice successful");
    // Must come before any vkd call, including the queue fetch on the next line.
    load_device_commands(vk->device);
    vkd.vkGetDeviceQueue(vk->device, 0, 0, &vk->graphics_queue);
    return true;
}

// Picks three memory types, allocates five blocks from them, maps every block except gpu and puts
// an allocator over each. A failure at any step returns false and leaves the earlier blocks
// allocated.
bool create_memory_blocks(Vulkan_Context* vk) {
    // Host-visible and coherent is the least any mapped block needs, so it is the fallback for the
    // cpu and shared types.
    const VkMemoryPropertyFlags visible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    // cpu prefers cached host memory and rules out protected memory; shared prefers memory that is
    // both device-local and mappable.
    if (!pick_memory_type(vk, "cpu", visible | VK_MEMORY_PROPERTY_HOST_CACHED_BIT, VK_MEMORY_PROPERTY_PROTECTED_BIT, visible,
                          &vk->memory_types.cpu_memory))
        return false;
    // A fallback of 0 accepts any type, with device-local types ranked first.
    if (!pick_memory_type(vk, "gpu", VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0, 0, &vk->memory_types.gpu_memory)) return false;
    if (!pick_memory_type(vk, "shared", VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | visible, 0, visible, &vk->memory_types.shared_memory))
        return false;

    Memory& m = vk->memory;
    const Memory_Types& t = vk->memory_types;
    // Five blocks from three types: staging reuses the cpu type and frame reuses the shared type.
    if (!allocate_block(vk, "cpu", Vulkan_Context::CPU_MEMORY_SIZE, t.cpu_memory, &m.cpu_memory)) return false;
    if (!allocate_block(vk, "gpu", Vulkan_Context::GPU_MEMORY_SIZE, t.gpu_memory, &m.gpu_memory)) return false;
    if (!allocate_block(vk, "shared", Vulkan_Context::SHARED_MEMORY_SIZE, t.shared_memory, &m.shared_memory)) return false;
    if (!allocate_block(vk, "staging", Vulkan_Context::STAGING_MEMORY_SIZE, t.cpu_memory, &m.staging_memory)) return false;
    if (!allocate_block(vk, "frame", Vulkan_Context::FRAME_MEMORY_SIZE, t.shared_memory, &m.frame_memory)) return false;

    Memory_Ptrs& p = vk->memory_ptrs;
    // gpu is the only block not mapped, so its allocator gets a null pointer.
    if (!map_block(vk, "cpu", m.cpu_memory, &p.cpu_memory)) return false;
    if (!map_block(vk, "shared", m.shared_memory, &p.shared_memory)) return false;
    if (!map_block(vk, "staging", m.staging_memory, &p.staging_memory)) return false;
    if (!map_block(vk, "frame", m.frame_memory, &p.frame_memory)) return false;

    Allocators& a = vk->allocators;
    // Linear allocators for cpu, staging and frame; free-list allocators for gpu and shared. Each
    // is bound to its block's memory, size and mapping.
    linear_init(&a.cpu, m.cpu_memory, Vulkan_Context::CPU_MEMORY_SIZE, p.cpu_memory, "CPU");
    freelist_init(&a.gpu, m.gpu_memory, Vulkan_Context::GPU_MEMORY_SIZE, nullptr, "GPU");
    freelist_init(&a.shared, m.shared_memory, Vulkan_Context::SHARED_MEMORY_SIZE, p.shared_memory, "Shared");
    linear_init(&a.staging, m.staging_memory, Vulkan_Context::STAGING_MEMORY_SIZE, p.staging_memory, "Staging");
    linear_init(&a.frame, m.frame_memory, Vulkan_Context::FRAME_MEMORY_SIZE, p.frame_memory, "Frame");
    return true;
}

// Makes the window surface, checks that queue family 0 can present to it, caches its capabilities
// and chooses the swapchain format.
bool create_surface(Vulkan_Context* vk, const Platform_Window& window) {
    if (!create_window_surface(window, vk->instance, &vk->surface)) return false;
    VkBool32 supported = VK_FALSE;
    vki.vkGetPhysicalDeviceSurfaceSupportKHR(vk->physical_device, 0, vk->surface, &supported);
    if (!supported) {
        log_in_section(LOG_SECTION_VULKAN, ERROR, "physical device doesn't support specified surface\n");
        return false;
    }
    // Fills vk->surface_capabilities, which create_swapchain reads for image counts and extent.
    if (!refresh_surface_capabilities(vk)) return false;
    const VkSurfaceCapabilitiesKHR& c = vk->surface_capabilities;
    log_in_section(LOG_SECTION_VULKAN, NONE, "surface capabilities: %\n",
                   format("images % to %, extent % x %, usage %", c.minImageCount, c.maxImageCount, c.currentExtent.width,
                          c.currentExtent.height, c.supportedUsageFlags));

    u32 count = 0;
    vki.vkGetPhysicalDeviceSurfaceFormatsKHR(vk->physical_device, vk->surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vki.vkGetPhysicalDeviceSurfaceFormatsKHR(vk->physical_device, vk->surface, &count, formats.data());
    formats.resize(count);
    if (formats.empty()) {
        log_in_section(LOG_SECTION_VULKAN, ERROR, "the surface offers no formats\n");
        return false;
    }
    for (const VkSurfaceFormatKHR& f : formats) log_in_section(LOG_SECTION_VULKAN, NONE, "surface format: %\n", s32(f.format));
    // The empty case has already returned, so a listed format is always chosen here.
    vk->surface_format = choose_surface_format(formats);
    log_in_section(LOG_SECTION_VULKAN, NONE, "selected swapchain format : %\n", s32(vk->surface_format.format));
    return true;
}

}  // namespace

// The scene is rendered in the window's format when it is drawn straight into the swapchain,
// otherwise in the preset's scene colour format.
VkFormat scene_target_format(const Vulkan_Context& vk) {
    return vk.graphics.draw_into_swapchain ? vk.surface_format.format : vk.graphics.scene_color_format;
}

// Example: minImageCount 2 gives 3 and minImageCount 4 gives 4; create_swapchain then clamps the
// result to maxImageCount.
u32 swapchain_image_count(const VkSurfaceCapabilitiesKHR& capabilities) {
    return capabilities.minImageCount < 4 ? 3 : capabilities.minImageCount;
}

// The first eight-bit UNORM entry in list order wins, RGBA or BGRA alike; otherwise the first
// entry is used, and an empty list gives a zeroed format.
VkSurfaceFormatKHR choose_surface_format(const std::vector<VkSurfaceFormatKHR>& formats) {
    for (const VkSurfaceFormatKHR& f : formats)
        if (f.format == VK_FORMAT_R8G8B8A8_UNORM || f.format == VK_FORMAT_B8G8R8A8_UNORM) return f;
    return formats.empty() ? VkSurfaceFormatKHR{} : formats[0];
}

// Steps down by halves from the wanted count to the first one both masks allow. Example: wanted 8
// with both masks 0x7 tries 8 and returns 4. Wanted 1, or no common count above 1, gives 1.
VkSampleCountFlagBits choose_sample_count(VkSampleCountFlags color_counts, VkSampleCountFlags depth_counts, VkSampleCountFlagBits wanted) {
    VkSampleCountFlags both = color_counts & depth_counts;
    for (u32 count = u32(wanted); count > 1; count /= 2)
        if (both & count) return VkSampleCountFlagBits(count);
    return VK_SAMPLE_COUNT_1_BIT;
}

// The first pass takes the lowest-index type that has all required flags and no forbidden flag,
// and sets exact. Failing that, the second pass considers types that have the fallback flags and
// no forbidden flag, and takes the one sharing the most required bits. On a tie the lower index
// wins. The result is false when no type passes either test.
bool choose_memory_type(const VkPhysicalDeviceMemoryProperties& properties, VkMemoryPropertyFlags required,
                        VkMemoryPropertyFlags forbidden, VkMemoryPropertyFlags fallback_required, u32* index, bool* exact) {
    for (u32 i = 0; i < properties.memoryTypeCount; i += 1) {
        VkMemoryPropertyFlags flags = properties.memoryTypes[i].propertyFlags;
        if ((flags & required) == required && !(flags & forbidden)) {
            *index = i;
            *exact = true;
            return true;
        }
    }
    *exact = false;
    // Of the types that still serve the block, the one sharing most of the wanted flags.
    s32 best = -1;
    u32 best_score = 0;
    for (u32 i = 0; i < properties.memoryTypeCount; i += 1) {
        VkMemoryPropertyFlags flags = properties.memoryTypes[i].propertyFlags;
        if ((flags & fallback_required) != fallback_required || (flags & forbidden)) continue;
        // Example: a VISIBLE | COHERENT type scores 2 against a request for VISIBLE | COHERENT |
        // CACHED.
        u32 score = u32(__builtin_popcount(flags & required));
        if (best < 0 || score > best_score) {
            best = s32(i);
            best_score = score;
        }
    }
    if (best < 0) return false;
    *index = u32(best);
    return true;
}

// Runs the setup steps in order and stops at the first failure, leaving whatever was already
// created in the context.
bool init_vulkan(Vulkan_Context* vk, const Platform_Window& window, const Vulkan_Options& options) {
    // The options are stored before anything can fail, because create_instance and
    // choose_physical_device read them from the context.
    vk->request_validation = options.validation;
    vk->has_quality_override = options.has_quality_override;
    vk->quality_override = options.quality_override;
    vk->render_scale = options.render_scale;
    if (!window.handle) {
        log_in_section(LOG_SECTION_VULKAN, ERROR, "there is no window to render into\n");
        return false;
    }
    // Set before the first create call, since every later creation passes &vk->vk_allocator.
    vk->vk_allocator = program_vulkan_allocation_callbacks();
    if (!load_vulkan_loader()) return false;
    if (!create_instance(vk, window)) return false;
    if (!choose_physical_device(vk)) return false;
    if (!create_device(vk)) return false;
    if (!create_memory_blocks(vk)) return false;
    // Creates the pools for the calling thread; the context's command buffer below is drawn from
    // them.
    if (!create_per_thread_resources(vk)) return false;

    VkCommandBufferAllocateInfo allocate = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    allocate.commandPool = vk_thread->command_pool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    vkd.vkAllocateCommandBuffers(vk->device, &allocate, &vk->command_buffer);

    if (!create_surface(vk, window)) return false;
    u32 count = 0;
    // Only the number of present modes is queried here; create_swapchain reads the modes
    // themselves.
    vki.vkGetPhysicalDeviceSurfacePresentModesKHR(vk->physical_device, vk->surface, &count, nullptr);

    // Drawing into the window's images keeps the picture only when they hold eight
    // bits per channel without an sRGB curve, as the composition target does; and
    // the surface must let them be rendered into and copied from (screenshots).
    const VkFormat window_format = vk->surface_format.format;
    const bool plain_eight_bits = window_format == VK_FORMAT_R8G8B8A8_UNORM || window_format == VK_FORMAT_B8G8R8A8_UNORM;
    const VkImageUsageFlags needed = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    const bool attachable = (vk->surface_capabilities.supportedUsageFlags & needed) == needed;
    // The preset can lose the direct path here but never gain it. This has to be settled before
    // the render passes and the swapchain are created, since both read the flag.
    vk->graphics.draw_into_swapchain = vk->graphics.draw_into_swapchain && plain_eight_bits && attachable;
    log_in_section(LOG_SECTION_VULKAN, NONE, "frame drawn %\n",
                   vk->graphics.draw_into_swapchain ? "straight into the window's images" : "through the composition pass");

    if (!create_render_passes(vk)) return false;
    // If the surface does not offer this mode, create_swapchain falls back to FIFO, but
    // current_present_mode keeps the requested mode.
    vk->current_present_mode = Vulkan_Context::DEFAULT_PRESENT_MODE;
    if (!create_swapchain(vk, vk->current_present_mode)) return false;
    return true;
}

// Creates a command pool and a descriptor pool for the calling thread and publishes them through
// vk_thread.
bool create_per_thread_resources(Vulkan_Context* vk) {
    log_in_section(LOG_SECTION_VULKAN, NONE, "Creating per-thread resources...");
    // Owned through vk_thread once published; deleted here only when a pool cannot be made.
    auto* resources = new Vulkan_Per_Thread{};
    VkCommandPoolCreateInfo pool = {VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // Lets command buffers from this pool be reset one at a time.
    pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pool.queueFamilyIndex = 0;
    if (vkd.vkCreateCommandPool(vk->device, &pool, &vk->vk_allocator, &resources->command_pool) != VK_SUCCESS) {
        log_in_section(LOG_SECTION_VULKAN, ERROR, "could not create a command pool\n");
        delete resources;
        return false;
    }
    const VkDescriptorType types[] = {
        VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER,       VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, VK_DESCRIPTOR_TYPE_SAMPLER,
        VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,        VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER,
        VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,         VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC,
        VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT,
    };
    VkDescriptorPoolSize sizes[10];
    // 100 descriptors of each of the ten types; the loop bound must match the length of types.
    for (u32 i = 0; i < 10; i += 1) sizes[i] = {types[i], 100};
    VkDescriptorPoolCreateInfo descriptors = {VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    // Sets can be freed one by one and may use update-after-bind layouts.
    descriptors.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT | VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT;
    descriptors.maxSets = 10000;
    descriptors.poolSizeCount = 10;
    descriptors.pPoolSizes = sizes;
    if (vkd.vkCreateDescriptorPool(vk->device, &descriptors, &vk->vk_allocator, &resources->descriptor_pool) != VK_SUCCESS) {
        log_in_section(LOG_SECTION_VULKAN, ERROR, "could not create a descriptor pool\n");
        delete resources;
        return false;
    }
    // Published only after both pools exist, so a failure leaves vk_thread unchanged.
    vk_thread = resources;
    return true;
}

bool refresh_surface_capabilities(Vulkan_Context* vk) {
    // create_swapchain reads image counts and extent from this cached copy, so the copy must be
    // refreshed before a rebuild.
    VkResult result = vki.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(vk->physical_device, vk->surface, &vk->surface_capabilities);
    if (result != VK_SUCCESS) {
        log_in_section(LOG_SECTION_VULKAN, ERROR, "could not query the surface capabilities (error %)\n", s32(result));
        return false;
    }
    return true;
}

// Creates the swapchain for the cached capabilities, falling back to FIFO when the requested mode
// is not offered, and makes image views when frames are drawn straight into the window.
bool create_swapchain(Vulkan_Context* vk, VkPresentModeKHR present_mode) {
    u32 count = 0;
    vki.vkGetPhysicalDeviceSurfacePresentModesKHR(vk->physical_device, vk->surface, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    vki.vkGetPhysicalDeviceSurfacePresentModesKHR(vk->physical_device, vk->surface, &count, modes.data());
    bool offered = false;
    for (u32 i = 0; i < count; i += 1) offered |= modes[i] == present_mode;
    if (!offered) {
        // FIFO is the one mode every surface must offer.
        log_in_section(LOG_SECTION_VULKAN, WARNING, "present mode % is not offered by the surface; using FIFO\n", present_mode_name(present_mode));
        present_mode = VK_PRESENT_MODE_FIFO_KHR;
    }

    const VkSurfaceCapabilitiesKHR& c = vk->surface_capabilities;
    VkSwapchainCreateInfoKHR info = {VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    info.surface = vk->surface;
    info.minImageCount = swapchain_image_count(c);
    // A maxImageCount of 0 means there is no upper limit, so the clamp applies only when a limit
    // is set.
    if (c.maxImageCount != 0 && info.minImageCount > c.maxImageCount) info.minImageCount = c.maxImageCount;
    info.imageFormat = vk->surface_format.format;
    info.imageColorSpace = vk->surface_format.colorSpace;
    info.imageExtent = c.currentExtent;
    if (c.currentExtent.width == 0xFFFFFFFFu) {
        // The surface takes its size from the swapchain: use the window's.
        s64 width = 0, height = 0;
        window_client_size(main_window, &width, &height);
        // Example: a 1920 x 1080 client area within the limits is used unchanged; a width below
        // minImageExtent is raised to that minimum.
        info.imageExtent.width = u32(std::clamp<s64>(width, c.minImageExtent.width, c.maxImageExtent.width));
        info.imageExtent.height = u32(std::clamp<s64>(height, c.minImageExtent.height, c.maxImageExtent.height));
    }
    info.imageArrayLayers = 1;
    // Frames are copied in, or drawn straight in (and then copied out for a screenshot).
    info.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    // Matches init_vulkan, which allows the direct path only when the surface supports both of
    // these usages.
    if (vk->graphics.draw_into_swapchain) info.imageUsage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    info.presentMode = present_mode;
    info.clipped = VK_TRUE;
    VkResult result = vkd.vkCreateSwapchainKHR(vk->device, &info, &vk->vk_allocator, &vk->swapchain.handle);
    if (result != VK_SUCCESS) {
        log_in_section(LOG_SECTION_VULKAN, ERROR, "could not create the swapchain (error %)\n", s32(result));
        vk->swapchain.handle = VK_NULL_HANDLE;
        return false;
    }
    count = 0;
    // The driver may create more images than minImageCount, so the real count is taken from here.
    vkd.vkGetSwapchainImagesKHR(vk->device, vk->swapchain.handle, &count, nullptr);
    vk->swapchain.images.resize(count);
    vkd.vkGetSwapchainImagesKHR(vk->device, vk->swapchain.handle, &count, vk->swapchain.images.data());
    // Records the extent actually used, which is the clamped window size when the surface left the
    // size open.
    vk->swapchain.extent = info.imageExtent;
    // Views are made only for the direct path, where the images are render targets; otherwise
    // views stays empty.
    if (vk->graphics.draw_into_swapchain)
        for (VkImage image : vk->swapchain.images) {
            VkImageViewCreateInfo view = {VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
            view.image = image;
            view.viewType = VK_IMAGE_VIEW_TYPE_2D;
            view.format = info.imageFormat;
            // Colour aspect, one mip level from level 0 and one array layer from layer 0.
            view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            VkImageView made = VK_NULL_HANDLE;
            if (vkd.vkCreateImageView(vk->device, &view, &vk->vk_allocator, &made) != VK_SUCCESS) {
                log_in_section(LOG_SECTION_VULKAN, ERROR, "could not make a view of a swapchain image\n");
                // Tears down the whole swapchain, including the views made so far, so initialized
                // stays false.
                destroy_swapchain(vk);
                return false;
            }
            vk->swapchain.views.push_back(made);
        }
    vk->swapchain.initialized = true;
    // The editor's picking targets follow the swapchain; they come with the editor.
    return true;
}

void destroy_swapchain(Vulkan_Context* vk) {
    // Views are destroyed before the swapchain that owns their images. A half-built or already
    // destroyed swapchain is handled too, since the handle is checked and the lists are cleared.
    for (VkImageView view : vk->swapchain.views) vkd.vkDestroyImageView(vk->device, view, &vk->vk_allocator);
    vk->swapchain.views.clear();
    if (vk->swapchain.handle) vkd.vkDestroySwapchainKHR(vk->device, vk->swapchain.handle, &vk->vk_allocator);
    vk->swapchain.handle = VK_NULL_HANDLE;
    vk->swapchain.images.clear();
    vk->swapchain.initialized = false;
}

// Allocates a one-time primary command buffer from the calling thread's pool and begins it;
// submit_immediately must run on the same thread, because it frees the buffer to that thread's
// pool.
VkCommandBuffer begin_immediate_commands(Vulkan_Context* vk) {
    VkCommandBufferAllocateInfo allocate = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    allocate.commandPool = vk_thread->command_pool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkCommandBuffer command_buffer = VK_NULL_HANDLE;
    vkd.vkAllocateCommandBuffers(vk->device, &allocate, &command_buffer);
    VkCommandBufferBeginInfo begin = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkd.vkBeginCommandBuffer(command_buffer, &begin);
    return command_buffer;
}

void submit_immediately(Vulkan_Context* vk, VkCommandBuffer command_buffer) {
    vkd.vkEndCommandBuffer(command_buffer);
    VkSubmitInfo submit = {VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &command_buffer;
    {
        // The queue is shared between threads, so submit and wait happen under the queue mutex.
        // Waiting for idle blocks until all work queued so far has finished, not only this buffer.
        std::lock_guard<std::mutex> guard(vk->sync.mutex_queue);
        vkd.vkQueueSubmit(vk->graphics_queue, 1, &submit, VK_NULL_HANDLE);
        vkd.vkQueueWaitIdle(vk->graphics_queue);
    }
    // Freed only after the wait, once the GPU has finished with the buffer.
    vkd.vkFreeCommandBuffers(vk->device, vk_thread->command_pool, 1, &command_buffer);
}

void set_object_name(Vulkan_Context* vk, VkObjectType type, u64 handle, std::string_view name) {
    // Needs the compile-time switch, the instance's debug-utils support and a non-null handle;
    // otherwise the call does nothing.
    if (!Vulkan_Context::SETUP_OBJECT_NAMES || !vk->has_debug_utils || !handle) return;
    // Copied so that the driver receives a null-terminated name.
    std::string text(name);
    VkDebugUtilsObjectNameInfoEXT info = {VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT};
    info.objectType = type;
    info.objectHandle = handle;
    info.pObjectName = text.c_str();
    vki.vkSetDebugUtilsObjectNameEXT(vk->device, &info);
}

const char* present_mode_name(VkPresentModeKHR mode) {
    switch (mode) {
        case VK_PRESENT_MODE_IMMEDIATE_KHR: return "IMMEDIATE";
        case VK_PRESENT_MODE_MAILBOX_KHR: return "MAILBOX";
        case VK_PRESENT_MODE_FIFO_KHR: return "FIFO";
        case VK_PRESENT_MODE_FIFO_RELAXED_KHR: return "FIFO_RELAXED";
        // Any other mode, such as the shared-refresh modes, prints as UNKNOWN.
        default: return "UNKNOWN";
    }
}

// Cycles IMMEDIATE, then MAILBOX, then FIFO, then back to IMMEDIATE; FIFO_RELAXED and any other
// value also lead to IMMEDIATE.
VkPresentModeKHR next_present_mode(VkPresentModeKHR mode) {
    switch (mode) {
        case VK_PRESENT_MODE_IMMEDIATE_KHR: return VK_PRESENT_MODE_MAILBOX_KHR;
        case VK_PRESENT_MODE_MAILBOX_KHR: return VK_PRESENT_MODE_FIFO_KHR;
        default: return VK_PRESENT_MODE_IMMEDIATE_KHR;
    }
}

// A label naming the mode in use, e.g. "toggle vsync (FIFO)".
std::string toggle_vsync_command_name(const Vulkan_Context& vk) {
    return format("toggle vsync (%)", present_mode_name(vk.current_present_mode));
}
