#pragma once
// The surface the renderer presents to in the program's window.
#include <string>
#include <vector>

#include <vulkan/vulkan_core.h>

#include "platform/window.h"

// The instance extensions the window's surface needs.
bool window_vulkan_instance_extensions(const Platform_Window& window, std::vector<std::string>* names);
bool create_window_surface(const Platform_Window& window, VkInstance instance, VkSurfaceKHR* surface);
