// The subsystems' start-up after the render context, in their fixed order, and
// the editor state on the way out.
#include "app/hot_reload.h"
#include "core/log.h"
#include "app/main_loop.h"
#include "app/startup_hooks.h"
#include "render/asset_startup.h"
#include "audio/audio_device.h"
#include "app/palette.h"
#include "core/program_time.h"
#include "editor/editor.h"
#include "editor/editor_startup.h"
#include "game/level_tick.h"
#include "platform/window.h"
#include "platform/window_input.h"
#include "render/font.h"
#include "render/pipelines.h"
#include "render/screen_drawing.h"
#include "render/render_context.h"

void startup_init() {
    audio_init();
    create_pipelines(&vulkan_context, &render_context);
    startup_assets();
    startup_text_shaping();
    install_screen_drawing();
    set_cursor_captured(&main_window, false);
    editor_init();
    loop_hooks.level_tick = level_tick;
    loop_hooks.submit_game_entities = [](f32 alpha) { game_frame(alpha, {f32(loop_state.client_width), f32(loop_state.client_height)}); };
    loop_hooks.stop_level_sounds = leave_game;
    loop_hooks.editor_update = [](const std::vector<Input_Event>& events) {
        editor_update(events, {delta_seconds, time_seconds, f32(loop_state.client_width), f32(loop_state.client_height), palette.open});
        if (editor.hot_reload_requested) {
            editor.hot_reload_requested = false;
            hot_reload();
        }
    };
    loop_hooks.editor_frame = editor_frame;
    install_network_loop_hooks();
    set_window_title(&main_window, format("% - %", "Quillmere", "Editor"));
    switch_app_mode();  // the program starts in the editor, so this enters the game
}

void shutdown_on_exit() {
    editor_save_state();
    audio_stop_stream();
}
