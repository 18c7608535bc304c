// The window's Vulkan surface, made through SDL, which knows the window system.
#include "render/window_surface.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include "core/log.h"

// Clears the list first, so a false return always leaves it empty. SDL is asked twice, once for
// the count and once to fill a list of that size, and each name is copied into an owned string.
bool window_vulkan_instance_extensions(const Platform_Window& window, std::vector<std::string>* names) {
    names->clear();
    if (!window.handle) return false;
    unsigned count = 0;
    if (!SDL_Vulkan_GetInstanceExtensions(window.handle, &count, nullptr)) return false;
    std::vector<const char*> list(count);
    if (!SDL_Vulkan_GetInstanceExtensions(window.handle, &count, list.data())) return false;
    for (unsigned i = 0; i < count; i += 1) names->push_back(list[i]);
    return true;
}

bool create_window_surface(const Platform_Window& window, VkInstance instance, VkSurfaceKHR* surface) {
    *surface = VK_NULL_HANDLE;
    if (!window.handle) return false;
    if (!SDL_Vulkan_CreateSurface(window.handle, instance, surface)) {
        log_in_section(LOG_SECTION_VULKAN, ERROR, "could not create a surface for the window: %\n", SDL_GetError());
        return false;
    }
    return true;
}
