// The windowed program's records: the window, the renderer and the sound, and the
// play and the editor as the main loop calls them.
#include <time.h>

#include "app/hot_reload.h"
#include "app/launch_settings.h"
#include "app/main_loop.h"
#include "app/palette.h"
#include "app/program_modules.h"
#include "app/startup_hooks.h"
#include "core/log.h"
#include "app/program_time.h"
#include "editor/editor.h"
#include "editor/editor_tools.h"
#include "game/level_tick.h"
#include "game/match_hud.h"
#include "net/network.h"
#include "platform/clock.h"
#include "platform/process_stats.h"
#include "platform/window.h"
#include "platform/window_input.h"
#include "audio/audio_device.h"
#include "audio/mixer.h"
#include "editor/editor_state.h"
#include "render/camera_math.h"
#include "render/frame_renderer.h"
#include "render/minimal_frame.h"
#include "render/render_context.h"
#include "render/screen_drawing.h"

namespace {

u64 last_wait_end = 0;
bool first_presented = false;

void sleep_seconds(f64 seconds) {
    if (seconds <= 0) return;
    timespec duration{time_t(seconds), long((seconds - f64(time_t(seconds))) * 1e9)};
    nanosleep(&duration, nullptr);
}

// Presenting in FIFO mode waits for the display. Otherwise (another present mode,
// or a minimised window that presents nothing) the loop holds itself to the
// display's refresh interval instead of spinning.
void wait_for_display() {
    pump_window_messages(&main_window, &input.reports);
    loop_state.is_minimized = main_window.minimized;
    bool presents_paced = vulkan_context.current_present_mode == VK_PRESENT_MODE_FIFO_KHR && !main_window.minimized;
    if (!presents_paced && last_wait_end != 0) sleep_seconds(display_refresh_interval() - seconds_between(last_wait_end, clock_now_ns()));
    last_wait_end = clock_now_ns();
    if (main_window.close_requested) loop_state.quit_requested = true;
}

void read_client_rect(s32* left, s32* top, s64* width, s64* height) {
    *left = 0;
    *top = 0;
    window_client_size(main_window, width, height);
}

// In play the world is seen through the eyes of the player this instance
// controls (placed by the game after the frame's ticks); otherwise, and until
// such a player exists, from the camera the editor state names.
void update_cameras() {
    f32 width = f32(loop_state.client_width), height = f32(loop_state.client_height);
    if (app_mode != App_Mode::Game) render_commands.world_camera_from_game = false;
    if (!render_commands.world_camera_from_game) {
        Vector3 eye = editor_state.camera_position;
        Vector3 forward = direction_from_yaw_pitch(editor_state.camera_yaw, editor_state.camera_pitch);
        render_commands.camera_world.view_matrix = look_at(eye, eye + forward, {0, 1, 0});
        render_commands.camera_world.projection_matrix = perspective(editor_state.camera_fov, width / height, 0.1f, 150.0f);
    }
    const Camera& world_camera = render_commands.camera_world;
    loop_state.center_ray = unproject_ray(world_camera.view_matrix, world_camera.projection_matrix, {0, 0});
    Vector2 mouse = input.mouse.relative;
    loop_state.mouse_ray = unproject_ray(world_camera.view_matrix, world_camera.projection_matrix, {mouse.x * 2 - 1, (1 - mouse.y) * 2 - 1});
    for (Camera* camera : {&render_commands.camera_screen, &render_commands.camera_fixed}) {
        camera->view_matrix = Matrix4{};
        camera->projection_matrix = screen_projection(width, height);
    }
}

void draw_and_note_first_frame() {
    bool presented = ::draw_frame();
    if (presented && !first_presented) {
        first_presented = true;
        log_message("first frame presented % s after process start; resident memory % MiB\n", seconds_since_process_start(),
                    resident_mebibytes());
    }
}

void begin_frame_and_sprites() {
    render_commands.time_seconds = time_seconds;
    render_commands.delta_seconds = delta_seconds;
    begin_frame();
    begin_frame_sprite_batch();
}

// One-shot sounds that ended in the audio callback are freed here, off the audio
// thread; a device that went away is noticed here too.
void sound_end_of_frame() {
    audio_watch_device(f64(clock_now_ns()) / 1e9);
    release_finished_audio_sources(&mixer);
}

void update_editor(const std::vector<Input_Event>& events) {
    editor_update(events, {delta_seconds, time_seconds, f32(loop_state.client_width), f32(loop_state.client_height), palette.open});
    palette.escape_taken = editor_tools.escape_taken;
    editor_tools.escape_taken = false;
    if (editor.hot_reload_requested) {
        editor.hot_reload_requested = false;
        hot_reload();
    }
}

}  // namespace

Program_Modules windowed_program_modules() {
    Program_Modules m;
    m.window.wait_for_display = wait_for_display;
    m.window.read_client_rect = read_client_rect;
    m.window.pump_input = [](Input_Reports* reports) { pump_window_messages(&main_window, reports); };
    m.window.cursor_position = [] { return window_cursor_position(main_window); };
    m.window.toggle_fullscreen = [] { toggle_fullscreen(&main_window, !launch_settings.is_fullscreen); };
    m.window.set_window_title = [](const char* title) { set_window_title(&main_window, title); };
    m.window.capture_cursor = [](bool captured) { set_cursor_captured(&main_window, captured); };
    m.renderer.update_cameras = update_cameras;
    m.renderer.begin_frame = begin_frame_and_sprites;
    m.renderer.draw_debug_messages = draw_debug_messages;
    m.renderer.draw_frame = draw_and_note_first_frame;
    m.renderer.set_clear_color = [](Color color) { render_context.clear_color = color; };
    m.sound.end_of_frame = sound_end_of_frame;
    m.play.level_tick = level_tick;
    m.play.submit_game_entities = [](f32 alpha) {
        Vector2 view_size{f32(loop_state.client_width), f32(loop_state.client_height)};
        game_frame(alpha, view_size, time_seconds);
        if (network.client) draw_match_hud(&network.client_world.roster, view_size, time_seconds);
        // Notices (a lost connection, say) show in play as in the editor.
        draw_display_messages(time_seconds, f32(loop_state.client_height));
    };
    m.play.stop_level_sounds = leave_game;
    m.editor.editor_update = update_editor;
    m.editor.editor_frame = editor_frame;
    m.network = network_procedures();
    return m;
}

void run_main_loop() {
    render_context.keep_frames_for_screenshot = !launch_settings.screenshot_path.empty();
    main_loop();
    if (!launch_settings.screenshot_path.empty()) write_last_frame_png(&vulkan_context, &render_context, launch_settings.screenshot_path);
    // Let the last frames finish before the process goes away under the driver.
    if (vulkan_context.device) vkd.vkDeviceWaitIdle(vulkan_context.device);
}
