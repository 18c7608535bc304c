#pragma once
// The program's allocation callbacks for the driver's host allocations.
#include <vulkan/vulkan_core.h>

VkAllocationCallbacks program_vulkan_allocation_callbacks();
