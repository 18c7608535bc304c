#pragma once
// The renderer brought up once per benchmark process: a 1280 by 720 window, the
// Vulkan context, the render context with its targets, the pipelines, the built-in
// assets, the font and the 2-D drawing. Needs an X server in DISPLAY.
#include <cstdlib>

#include "render/asset_startup.h"
#include "platform/window.h"
#include "render/font.h"
#include "render/frame_extras.h"
#include "render/pipelines.h"
#include "render/render_context.h"
#include "render/screen_drawing.h"
#include "render/vulkan_context.h"

inline bool bring_up_bench_renderer() {
    static int state = 0;  // 0: not tried, 1: up, 2: failed
    if (state == 0) {
        state = 2;
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) return false;
        if (!create_main_window(&main_window, 1280, 720, "Quillmere")) return false;
        if (!init_vulkan(&vulkan_context, main_window, {})) return false;
        if (!create_render_context(&vulkan_context, &render_context) || !create_render_targets(&vulkan_context, &render_context)) return false;
        create_pipelines(&vulkan_context, &render_context);
        startup_assets();
        startup_text_shaping();
        frame_extras.draw_sprite_batch = draw_sprite_batch_into_frame;
        state = 1;
    }
    return state == 1;
}
