/*
 * Fills the three global command tables in stages. The loader library is opened once and its own
 * entry points come from dlsym, instance entry points come through vkGetInstanceProcAddr, and
 * device entry points come through vkGetDeviceProcAddr. The calls must therefore run in that
 * order.
 */
#include "render/vulkan_commands.h"

#include <dlfcn.h>

#include "core/log.h"

Vulkan_Loader_Commands vkl;
Vulkan_Instance_Commands vki;
Vulkan_Device_Commands vkd;

namespace {
// Kept open for the whole run; a later call reuses it instead of opening the library again.
void* loader_library = nullptr;
}

bool load_vulkan_loader() {
    if (!loader_library) loader_library = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!loader_library) {
        const char* reason = dlerror();
        log_in_section(LOG_SECTION_VULKAN, ERROR, "could not open the Vulkan loader libvulkan.so.1: %\n", reason ? reason : "");
        return false;
    }
    bool ok = true;
// Each missing entry point is logged before the function returns false, so one call reports all of
// them.
#define QM_LOAD_LOADER_COMMAND(name)                                                              \
    vkl.name = reinterpret_cast<PFN_##name>(dlsym(loader_library, #name));                        \
    if (!vkl.name) {                                                                              \
        log_in_section(LOG_SECTION_VULKAN, ERROR, "the Vulkan loader lacks %\n", #name);          \
        ok = false;                                                                               \
    }
    QM_VULKAN_LOADER_COMMANDS(QM_LOAD_LOADER_COMMAND)
#undef QM_LOAD_LOADER_COMMAND
    return ok;
}

void load_instance_commands(VkInstance instance) {
#define QM_LOAD_INSTANCE_COMMAND(name) vki.name = reinterpret_cast<PFN_##name>(vkl.vkGetInstanceProcAddr(instance, #name));
    QM_VULKAN_INSTANCE_COMMANDS(QM_LOAD_INSTANCE_COMMAND)
#undef QM_LOAD_INSTANCE_COMMAND
}

void load_device_commands(VkDevice device) {
#define QM_LOAD_DEVICE_COMMAND(name) vkd.name = reinterpret_cast<PFN_##name>(vki.vkGetDeviceProcAddr(device, #name));
    QM_VULKAN_DEVICE_COMMANDS(QM_LOAD_DEVICE_COMMAND)
#undef QM_LOAD_DEVICE_COMMAND
}
