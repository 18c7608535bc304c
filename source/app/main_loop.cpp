/*
 * Runs the program frame by frame: main_loop calls run_frame once per displayed frame, which
 * stores the window's client rectangle, runs frame_update, draws, and then applies the frame's
 * pending creations and brush requests. In the game, frame_update adds the last frame's time to an
 * accumulator that run_game_ticks spends in fixed ticks, each reading input, ticking the level and
 * passing on network, cursor, function-key and palette work; in the editor input is read once per
 * frame. F5 and F1 only set request flags in loop_state, which the next frame_update acts on
 * before any tick, so mode switches and fullscreen toggles never fall inside a tick. The loop also
 * keeps an FPS average and logs per-mode frame rates when it ends.
 */
#include "app/main_loop.h"

#include "app/key_map.h"
#include "app/launch_settings.h"
#include "core/log.h"
#include "app/palette.h"
#include "app/program_time.h"
#include "core/screen_messages.h"
#include "core/temporary_storage.h"
#include "editor/brush_service.h"
#include "platform/clock.h"
#include "platform/process_stats.h"

Main_Loop_State& loop_state = *new Main_Loop_State;

// Each tick follow_tick_adjustment reports moving adds or takes one TICK_SECONDS from the
// accumulator; -2 takes two ticks' time and can leave it below zero, in which case no tick runs
// until enough frame time has been added.
void apply_tick_adjustment(s64 tick_adjustment, s64* ticks_ahead, f32* tick_accumulator) {
    s64 moved = follow_tick_adjustment(tick_adjustment, ticks_ahead);
    for (; moved < 0; moved += 1) *tick_accumulator -= TICK_SECONDS;
    for (; moved > 0; moved -= 1) *tick_accumulator += TICK_SECONDS;
}

const std::vector<Input_Event>& read_input() {
    modules.window.pump_input(&input.reports);
    Vector2 cursor = modules.window.cursor_position();
    s32 left = 0, top = 0;
    s64 width = 1, height = 1;
    modules.window.read_client_rect(&left, &top, &width, &height);
    return input_update(cursor, width, height);
}

namespace {

// What a focus change in the tick asked of the cursor.
void pass_on_cursor_request() {
    // The request is consumed once and reset, so the window's capture changes only when a tick
    // asks for it.
    if (input.cursor_request == Input_State::Cursor_Request::None) return;
    modules.window.capture_cursor(input.cursor_request == Input_State::Cursor_Request::Capture);
    input.cursor_request = Input_State::Cursor_Request::None;
}

}  // namespace

void check_function_keys() {
    // Equality with Pressed | This_Frame fires on the update in which the key went down, not on
    // each update while it is held.
    if (input.keyboard.key[Key_F5] == (Pressed | This_Frame)) loop_state.mode_switch_requested = true;
    if (input.keyboard.key[Key_F1] == (Pressed | This_Frame)) loop_state.fullscreen_toggle_requested = true;
    // F3 acts at once, since showing the debug lines needs no work between ticks.
    if (input.keyboard.key[Key_F3] == (Pressed | This_Frame)) {
        loop_state.show_debug_lines = !loop_state.show_debug_lines;
        log_message("Debug lines %", loop_state.show_debug_lines ? "shown" : "hidden");
    }
}

u32 run_game_ticks() {
    // After a very slow frame (a software renderer under load can take seconds)
    // the game skips the time beyond a quarter second instead of running hundreds
    // of ticks, each of which makes the next frame slower still.
    // The tick clock still moves on over the skipped time, on the server and on a
    // client alike: a server whose clock stood still while its clients' went on
    // would find every input after a stall too far ahead, and drop them all.
    const f32 most = MAX_TICKS_PER_FRAME * TICK_SECONDS;
    // Subtracting whole ticks leaves the accumulator between `most` and one tick more, so the loop
    // below runs MAX_TICKS_PER_FRAME ticks, float rounding aside, while current_tick still moves
    // past the skipped ones.
    if (loop_state.tick_accumulator > most) {
        u64 skipped = u64((loop_state.tick_accumulator - most) / TICK_SECONDS);
        loop_state.tick_accumulator -= f32(skipped) * TICK_SECONDS;
        current_tick += skipped;
    }
    u32 ticks = 0;
    while (loop_state.tick_accumulator >= TICK_SECONDS) {
        const std::vector<Input_Event>& events = read_input();
        modules.renderer.set_clear_color({0.5f, 0.5f, 0.8f, 1});
        modules.play.level_tick(events);
        modules.network.after_game_tick(current_tick);
        pass_on_cursor_request();
        check_function_keys();
        palette_input(events);
        loop_state.tick_accumulator -= TICK_SECONDS;
        // The tick number moves on after the tick's work, so level_tick and after_game_tick both
        // see the tick being run.
        current_tick += 1;
        ticks += 1;
    }
    return ticks;
}

void switch_app_mode() {
    // Input states are cleared first, so the new mode does not start with the old mode's key
    // states.
    input_reset_states();
    if (app_mode == App_Mode::Game) {
        modules.window.capture_cursor(false);
        app_mode = App_Mode::Editor;
        modules.play.stop_level_sounds();
        modules.network.network_stop();
        // Restores the snapshot taken on entering the game, undoing what play changed in the
        // world.
        restore_world_snapshot(&loop_state.world_snapshot);
        log_message("Changed to editor");
    } else {
        // Taken before the network starts, so the snapshot holds the world as the editor left it.
        loop_state.world_snapshot = take_world_snapshot();
        modules.window.capture_cursor(true);
        app_mode = App_Mode::Game;
        modules.network.network_start();
        log_message("Changed to game");
    }
    modules.window.set_window_title(format("% - %", "Quillmere", app_mode == App_Mode::Game ? "Game" : "Editor").c_str());
}

void frame_update() {
    palette_run_chosen_command();
    if (loop_state.mode_switch_requested) {
        switch_app_mode();
        loop_state.mode_switch_requested = false;
    }
    if (loop_state.fullscreen_toggle_requested) {
        modules.window.toggle_fullscreen();
        launch_settings.is_fullscreen = !launch_settings.is_fullscreen;
        loop_state.fullscreen_toggle_requested = false;
    }
    modules.renderer.update_cameras();
    modules.renderer.begin_frame();

    loop_state.fps_time += delta_seconds;
    loop_state.fps_frames += 1;
    // The average is taken over spans of just over half a second: 40 frames in 0.52 s gives about
    // 76.9.
    if (loop_state.fps_time > 0.5f) {
        loop_state.average_fps = f32(loop_state.fps_frames) / loop_state.fps_time;
        loop_state.fps_time = 0;
        loop_state.fps_frames = 0;
    }
    debug_message(format("Average FPS: %", loop_state.average_fps), {0, 0.9f, 0, 1}, location_of(QM_HERE));

    if (app_mode == App_Mode::Game) {
        // delta_seconds is the previous frame's length, measured in main_loop after run_frame.
        loop_state.tick_accumulator += delta_seconds;
        modules.network.before_game_ticks();
        if (!instance_is_server)
            apply_tick_adjustment(modules.network.take_tick_adjustment(), &loop_state.ticks_ahead, &loop_state.tick_accumulator);
        run_game_ticks();
        if (!instance_is_server)
            debug_message(format("In front of server: % ticks", loop_state.ticks_ahead), {1, 1, 0.1f, 1}, location_of(QM_HERE));
        // What is left in the accumulator, in ticks, below one after the loop: 0.008 s at 64 ticks
        // a second gives 0.512.
        modules.play.submit_game_entities(loop_state.tick_accumulator * f32(TICKS_PER_SECOND));
    } else {
        const std::vector<Input_Event>& events = read_input();
        modules.editor.editor_update(events);
        modules.editor.editor_frame();
        check_function_keys();
        palette_input(events);
    }
    // The open palette takes the keyboard and the mouse from the game and the editor.
    if (palette.open) input_reset_states();
    key_map_update_and_draw();
    palette_update_and_draw();
}

void run_frame() {
    clear_debug_messages();
    u64 update_start = clock_now_ns();
    s32 left = 0, top = 0;
    s64 width = 0, height = 0;
    modules.window.read_client_rect(&left, &top, &width, &height);
    loop_state.client_left = left;
    loop_state.client_top = top;
    // A width or height below 2, as from a minimised window, is stored as 1, so the stored size is
    // never zero.
    loop_state.client_width = width < 2 ? 1 : width;
    loop_state.client_height = height < 2 ? 1 : height;

    frame_update();

    // Times frame_update alone; the drawing below is not included.
    f64 update_ms = seconds_between(update_start, clock_now_ns()) * 1000.0;
    debug_message(format("Game:   %ms", update_ms), {0, 0.9f, 0.9f, 1}, location_of(QM_HERE));
    debug_message(format("Frame:  %ms", delta_seconds * 1000.0f), {0, 0.9f, 0.9f, 1}, location_of(QM_HERE));
    if (loop_state.show_debug_lines) modules.renderer.draw_debug_messages();
    // While minimised the update still runs; only the drawing is skipped.
    if (!loop_state.is_minimized) modules.renderer.draw_frame();
    apply_pending_creations();
    // Between frames no brush is being rebuilt: a tool waiting for the brushes gets them now.
    serve_brush_snapshot_requests();
    modules.sound.end_of_frame();
}

void main_loop() {
    u64 previous_frame_end = clock_now_ns();
    s64 frames_this_run = 0;
    // The first frames build pipelines and fill caches; the rate is taken after them.
    constexpr s64 WARM_UP_FRAMES = 10;
    u64 warm_start = previous_frame_end;
    // Frames and seconds after the warm-up in each mode: [0] the game, [1] the editor.
    s64 mode_frames[2] = {};
    f64 mode_seconds[2] = {};
    loop_state.quit_requested = false;
    while (!loop_state.quit_requested) {
        modules.window.wait_for_display();
        run_frame();
        // Read after run_frame, so a frame that switched modes counts toward the mode it switched
        // to.
        int frame_mode = app_mode == App_Mode::Game ? 0 : 1;

        u64 now = clock_now_ns();
        // Measured between frame ends, so the wait for the display is included; this is the time
        // the next frame's update uses.
        delta_seconds = f32(seconds_between(previous_frame_end, now));
        time_seconds += delta_seconds;
        screen_messages.now = time_seconds;
        previous_frame_end = now;
        frame_count += 1;
        // Temporary storage is reset after every frame, so nothing allocated there may be kept
        // into the next one.
        reset_temporary_storage();
        frames_this_run += 1;
        // Rates count frames after the tenth, timed from the end of the tenth: 610 such frames in
        // 10 s gives 61.
        if (frames_this_run == WARM_UP_FRAMES) warm_start = now;
        if (frames_this_run > WARM_UP_FRAMES) {
            mode_frames[frame_mode] += 1;
            mode_seconds[frame_mode] += delta_seconds;
        }
        // The count includes the warm-up frames, so a limit of 10 or less ends the loop before any
        // rate is logged.
        if (launch_settings.exit_after_frames > 0 && frames_this_run >= launch_settings.exit_after_frames) loop_state.quit_requested = true;
    }
    if (frames_this_run > WARM_UP_FRAMES) {
        f64 seconds = seconds_between(warm_start, clock_now_ns());
        s64 frames = frames_this_run - WARM_UP_FRAMES;
        log_message("% frames per second over % frames after the first %; resident memory % MiB\n", seconds > 0 ? f64(frames) / seconds : 0.0,
                    frames, WARM_UP_FRAMES, resident_mebibytes());
        // A mode with no frames after the warm-up reports 0.
        auto rate = [&](int mode) { return mode_seconds[mode] > 0 ? f64(mode_frames[mode]) / mode_seconds[mode] : 0.0; };
        log_message("by mode: game % frames per second over % frames, editor % frames per second over % frames\n", rate(0),
                    mode_frames[0], rate(1), mode_frames[1]);
    }
}
