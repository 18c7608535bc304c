/*
 * Each list macro names the entry points of one level (loader, instance, device) and is expanded
 * twice: here into a struct of null function pointers, and in the loading code into lookups by
 * name. Adding a command to a list therefore both declares and loads it. The three global tables
 * are filled in order by load_vulkan_loader, load_instance_commands and load_device_commands, and
 * a table holds nulls until its loader has run.
 */
#pragma once
// Tables of Vulkan entry points. The loader library is opened at run time and
// every command is loaded by its own name; nothing links against the loader.
#include <vulkan/vulkan_core.h>

// Entry points taken from the loader library itself with dlsym; they work before any instance
// exists, and vkGetInstanceProcAddr from this list is what loads the instance list.
#define QM_VULKAN_LOADER_COMMANDS(X)        \
    X(vkCreateInstance)                     \
    X(vkGetInstanceProcAddr)                \
    X(vkEnumerateInstanceVersion)           \
    X(vkEnumerateInstanceLayerProperties)   \
    X(vkEnumerateInstanceExtensionProperties)

// Loaded per instance through vkGetInstanceProcAddr. The debug-report and debug-utils names belong
// to extensions and may stay null, which is why the context code checks
// vkCreateDebugReportCallbackEXT and vkSetDebugUtilsObjectNameEXT before calling them.
// vkGetDeviceProcAddr from this list loads the device list.
#define QM_VULKAN_INSTANCE_COMMANDS(X)              \
    X(vkDestroyInstance)                            \
    X(vkEnumeratePhysicalDevices)                   \
    X(vkGetPhysicalDeviceProperties)                \
    X(vkGetPhysicalDeviceFeatures)                  \
    X(vkGetPhysicalDeviceQueueFamilyProperties)     \
    X(vkGetPhysicalDeviceMemoryProperties)          \
    X(vkGetPhysicalDeviceFormatProperties)          \
    X(vkGetPhysicalDeviceImageFormatProperties)     \
    X(vkEnumerateDeviceExtensionProperties)         \
    X(vkEnumerateDeviceLayerProperties)             \
    X(vkCreateDevice)                               \
    X(vkGetDeviceProcAddr)                          \
    X(vkCreateDebugReportCallbackEXT)               \
    X(vkDestroyDebugReportCallbackEXT)              \
    X(vkDestroySurfaceKHR)                          \
    X(vkGetPhysicalDeviceSurfaceSupportKHR)         \
    X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR)    \
    X(vkGetPhysicalDeviceSurfaceFormatsKHR)         \
    X(vkGetPhysicalDeviceSurfacePresentModesKHR)    \
    X(vkSetDebugUtilsObjectNameEXT)

// Loaded per device through vkGetDeviceProcAddr. The depth and topology setters belong to
// VK_EXT_extended_dynamic_state and the swapchain calls to VK_KHR_swapchain; the device is created
// with both extensions enabled.
#define QM_VULKAN_DEVICE_COMMANDS(X)        \
    X(vkDestroyDevice)                      \
    X(vkGetDeviceQueue)                     \
    X(vkDeviceWaitIdle)                     \
    X(vkQueueSubmit)                        \
    X(vkQueueWaitIdle)                      \
    X(vkAllocateMemory)                     \
    X(vkFreeMemory)                         \
    X(vkMapMemory)                          \
    X(vkUnmapMemory)                        \
    X(vkCreateBuffer)                       \
    X(vkDestroyBuffer)                      \
    X(vkGetBufferMemoryRequirements)        \
    X(vkBindBufferMemory)                   \
    X(vkCreateImage)                        \
    X(vkDestroyImage)                       \
    X(vkGetImageMemoryRequirements)         \
    X(vkBindImageMemory)                    \
    X(vkCreateImageView)                    \
    X(vkDestroyImageView)                   \
    X(vkCreateSampler)                      \
    X(vkDestroySampler)                     \
    X(vkCreateShaderModule)                 \
    X(vkDestroyShaderModule)                \
    X(vkCreatePipelineLayout)               \
    X(vkDestroyPipelineLayout)              \
    X(vkCreateGraphicsPipelines)            \
    X(vkDestroyPipeline)                    \
    X(vkCreateDescriptorSetLayout)          \
    X(vkDestroyDescriptorSetLayout)         \
    X(vkCreateDescriptorPool)               \
    X(vkDestroyDescriptorPool)              \
    X(vkAllocateDescriptorSets)             \
    X(vkFreeDescriptorSets)                 \
    X(vkUpdateDescriptorSets)               \
    X(vkCreateRenderPass)                   \
    X(vkDestroyRenderPass)                  \
    X(vkCreateFramebuffer)                  \
    X(vkDestroyFramebuffer)                 \
    X(vkCreateCommandPool)                  \
    X(vkDestroyCommandPool)                 \
    X(vkResetCommandPool)                   \
    X(vkAllocateCommandBuffers)             \
    X(vkFreeCommandBuffers)                 \
    X(vkBeginCommandBuffer)                 \
    X(vkEndCommandBuffer)                   \
    X(vkResetCommandBuffer)                 \
    X(vkCreateSemaphore)                    \
    X(vkDestroySemaphore)                   \
    X(vkCreateFence)                        \
    X(vkDestroyFence)                       \
    X(vkResetFences)                        \
    X(vkGetFenceStatus)                     \
    X(vkWaitForFences)                      \
    X(vkCmdBindPipeline)                    \
    X(vkCmdSetViewport)                     \
    X(vkCmdSetScissor)                      \
    X(vkCmdBindDescriptorSets)              \
    X(vkCmdBindIndexBuffer)                 \
    X(vkCmdBindVertexBuffers)               \
    X(vkCmdDraw)                            \
    X(vkCmdDrawIndexed)                     \
    X(vkCmdPushConstants)                   \
    X(vkCmdBeginRenderPass)                 \
    X(vkCmdEndRenderPass)                   \
    X(vkCmdPipelineBarrier)                 \
    X(vkCmdCopyBuffer)                      \
    X(vkCmdCopyBufferToImage)               \
    X(vkCmdCopyImageToBuffer)               \
    X(vkCmdBlitImage)                       \
    X(vkCmdClearColorImage)                 \
    X(vkCmdSetDepthCompareOpEXT)            \
    X(vkCmdSetDepthWriteEnableEXT)          \
    X(vkCmdSetPrimitiveTopologyEXT)         \
    X(vkCreateSwapchainKHR)                 \
    X(vkDestroySwapchainKHR)                \
    X(vkGetSwapchainImagesKHR)              \
    X(vkAcquireNextImageKHR)                \
    X(vkQueuePresentKHR)

// Expands one name into a member of the matching PFN_ type, null until its table is loaded.
#define QM_DECLARE_VULKAN_COMMAND(name) PFN_##name name = nullptr;

// Filled by load_vulkan_loader; holds the commands that need no instance.
struct Vulkan_Loader_Commands {
    QM_VULKAN_LOADER_COMMANDS(QM_DECLARE_VULKAN_COMMAND)
};

// Filled by load_instance_commands for the instance passed in.
struct Vulkan_Instance_Commands {
    QM_VULKAN_INSTANCE_COMMANDS(QM_DECLARE_VULKAN_COMMAND)
};

// Filled by load_device_commands for the device passed in.
struct Vulkan_Device_Commands {
    QM_VULKAN_DEVICE_COMMANDS(QM_DECLARE_VULKAN_COMMAND)
};

// Process-wide tables. Each load overwrites every member of its table, so each table holds the
// commands of one instance or one device at a time.
extern Vulkan_Loader_Commands vkl;
extern Vulkan_Instance_Commands vki;
extern Vulkan_Device_Commands vkd;

// Opens "libvulkan.so.1" and loads the loader's own entry points. False when the
// library or one of its entry points is missing.
bool load_vulkan_loader();
// Loads the instance table; a command the instance does not offer stays null.
void load_instance_commands(VkInstance instance);
// Loads the device table through vki.vkGetDeviceProcAddr, so load_instance_commands must have run
// first; a command the device does not offer stays null.
void load_device_commands(VkDevice device);
