// Start-up steps of the window, Vulkan and the render context.
#include "app/launch_settings.h"
#include "core/log.h"
#include "app/startup_hooks.h"
#include "game/input.h"
#include "platform/window.h"
#include "platform/window_input.h"
#include "render/render_context.h"
#include "render/vulkan_context.h"

bool startup_window_and_input() {
    bool ok = create_main_window(&main_window, launch_settings.window_width, launch_settings.window_height, "Quillmere");
    // Fullscreen is entered by flipping the recorded flag and passing the new value, so
    // is_fullscreen stays the state that a later toggle inverts.
    if (ok && launch_settings.start_fullscreen) {
        launch_settings.is_fullscreen = !launch_settings.is_fullscreen;
        toggle_fullscreen(&main_window, launch_settings.is_fullscreen);
    }
    // Input and the quit signals are set up whatever create_main_window returned.
    input_init();
    start_window_input();
    install_quit_signals();
    return ok;
}

bool startup_vulkan() {
    Vulkan_Options options;
    options.validation = launch_settings.validation;
    options.render_scale = launch_settings.render_scale;
    if (!launch_settings.graphics_quality.empty()) {
        // A quality name that parses overrides the device's own choice. An unknown name is only
        // warned about, which leaves has_quality_override false.
        options.has_quality_override = parse_graphics_quality(launch_settings.graphics_quality, &options.quality_override);
        if (!options.has_quality_override)
            log_in_section(LOG_SECTION_VULKAN, WARNING, "unknown graphics quality \"%\" (low, medium or high); choosing one for the device\n",
                           launch_settings.graphics_quality);
    }
    return init_vulkan(&vulkan_context, main_window, options);
}

void startup_render_context() {
    // Neither failure stops start-up. Both steps run even when the first one fails, and the
    // function has no result to report them.
    if (!create_render_context(&vulkan_context, &render_context))
        log_in_section(LOG_SECTION_VULKAN, ERROR, "the render context is incomplete; frames may not draw\n");
    if (!create_render_targets(&vulkan_context, &render_context))
        log_in_section(LOG_SECTION_VULKAN, ERROR, "the render targets are incomplete; frames may not draw\n");
}
