#pragma once
// One frame: the commands of the three cameras turned into a shadow, geometry,
// resolve and composition pass, copied into the swapchain image and presented.
#include <vulkan/vulkan_core.h>

#include "core/math.h"
#include "render/render_commands.h"

struct Vulkan_Context;
struct Render_Context;

struct UBO_Camera {
    Matrix4 view;
    Matrix4 projection;
    Matrix4 view_projection;
    Matrix4 inverse_view;
    f32 time = 0;
    f32 delta_time = 0;
};
static_assert(sizeof(UBO_Camera) == 264);

struct GPU_Object {
    Matrix4 model;
    Vector3 color;
};
static_assert(sizeof(GPU_Object) == 76);

constexpr u64 MAX_CAMERA_SLOTS = 100;
constexpr u64 MAX_OBJECT_SLOTS = 100000;
constexpr u64 MAX_PARTICLES = 1000000;

// Main-thread time spent preparing and recording the last drawn frame (not the
// wait for the swapchain image or the GPU).
extern u64 last_frame_cpu_ns;

// Frame start: empty the command lists, and wait for and release the frame about
// to be reused.
void begin_frame();
// Prepares, records, submits and presents the current frame; false when it was
// skipped (the swapchain had to be made anew).
bool draw_frame();

