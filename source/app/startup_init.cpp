// The subsystems' start-up after the render context, in their fixed order, and
// the editor state on the way out.
#include "app/main_loop.h"
#include "app/program_modules.h"
#include "app/startup_hooks.h"
#include "core/log.h"
#include "render/asset_startup.h"
#include "audio/audio_device.h"
#include "editor/editor_startup.h"
#include "platform/window.h"
#include "platform/window_input.h"
#include "render/frame_extras.h"
#include "render/font.h"
#include "render/pipelines.h"
#include "render/screen_drawing.h"
#include "render/render_context.h"

bool startup_init() {
    audio_init();
    create_pipelines(&vulkan_context, &render_context);
    startup_assets();
    startup_text_shaping();
    Frame_Extras extras = no_frame_extras();
    extras.draw_sprite_batch = draw_sprite_batch_into_frame;
    set_cursor_captured(&main_window, false);
    editor_init(&extras);  // the editor's frame procedures, when the device can pick
    if (!check_frame_extras(extras)) return false;
    frame_extras = extras;
    set_window_title(&main_window, format("% - %", "Quillmere", "Editor"));
    switch_app_mode();  // the program starts in the editor, so this enters the game
    return true;
}

void shutdown_on_exit() {
    editor_save_state();
    audio_stop_stream();
}
