#pragma once
// The renderer brought up once per process on a real device (Mesa's software
// rasteriser under the X server named by DISPLAY), shared by every test file that
// needs it: the program has one window and one Vulkan context.
#include "render/asset_startup.h"
#include "platform/window.h"
#include "render/font.h"
#include "render/frame_extras.h"
#include "render/screen_drawing.h"
#include "render/pipelines.h"
#include "render/render_context.h"
#include "render/vulkan_context.h"

inline bool bring_up_renderer() {
    static int state = 0;  // 0: not tried, 1: up, 2: failed
    if (state == 0) {
        state = 2;
        if (!create_main_window(&main_window, 320, 240, "Quillmere")) return false;
        if (!init_vulkan(&vulkan_context, main_window, {})) return false;
        if (!create_render_context(&vulkan_context, &render_context)) return false;
        if (!create_render_targets(&vulkan_context, &render_context)) return false;
        create_pipelines(&vulkan_context, &render_context);
        state = 1;
    }
    return state == 1;
}

// The renderer with the built-in assets, the font and the 2-D drawing, as start-up
// leaves them.
inline bool bring_up_assets() {
    static int state = 0;
    if (state == 0) {
        state = 2;
        if (!bring_up_renderer()) return false;
        startup_assets();
        startup_text_shaping();
        frame_extras.draw_sprite_batch = draw_sprite_batch_into_frame;
        state = 1;
    }
    return state == 1;
}
