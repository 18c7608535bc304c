/*
 * Holds the program's procedure tables and their do-nothing defaults. modules starts out idle,
 * each slot pointing at a function that does nothing or returns a neutral value, so the main loop
 * can call any slot before the real modules are put in. check_program_modules and
 * check_frame_extras go through every slot, log each empty one as an error and return false if any
 * was empty, without stopping at the first. The static_asserts tie those checks to the record
 * sizes.
 */
#include "app/program_modules.h"

#include "core/log.h"

// Idle until start-up assigns the real tables.
Program_Modules modules = idle_program_modules();

namespace {

// A member added to a record must be added to the check below as well.
static_assert(sizeof(Window_Procedures) == 7 * sizeof(void*));
// Each count is the number of procedure slots the record holds, the same slots the check functions
// below name; Network_Procedures, for one, has its five network slots checked there.
static_assert(sizeof(Renderer_Procedures) == 5 * sizeof(void*));
static_assert(sizeof(Sound_Procedures) == 1 * sizeof(void*));
static_assert(sizeof(Play_Procedures) == 3 * sizeof(void*));
static_assert(sizeof(Editor_Procedures) == 2 * sizeof(void*));
static_assert(sizeof(Network_Procedures) == 5 * sizeof(void*));
static_assert(sizeof(Frame_Extras) == 4 * sizeof(void*));

// Works for any procedure type that tests false when empty, function pointer or other callable.
template <typename Procedure>
void require(bool* ok, const char* module, const char* name, Procedure procedure) {
    if (procedure) return;
    log_error("Start-up: the %'s procedure \"%\" is missing", module, name);
    *ok = false;
}

void wait_for_nothing() {}
// Reports a 1 by 1 client area at 0, 0.
void read_unit_rect(s32* left, s32* top, s64* width, s64* height) {
    *left = 0;
    *top = 0;
    *width = 1;
    *height = 1;
}
void pump_nothing(Input_Reports*) {}
Vector2 cursor_at_origin() { return {0, 0}; }
void do_nothing() {}
void set_no_title(const char*) {}
void capture_nothing(bool) {}
void clear_nothing(Color) {}
void tick_nothing(const std::vector<Input_Event>&) {}
void submit_nothing(f32) {}
// No tick correction: the loop's tick count is left as it is.
s64 no_tick_adjustment() { return 0; }
void after_no_tick(u64) {}

}  // namespace

bool check_program_modules(const Program_Modules& m) {
    bool ok = true;
    require(&ok, "window", "wait_for_display", m.window.wait_for_display);
    require(&ok, "window", "read_client_rect", m.window.read_client_rect);
    require(&ok, "window", "pump_input", m.window.pump_input);
    require(&ok, "window", "cursor_position", m.window.cursor_position);
    require(&ok, "window", "toggle_fullscreen", m.window.toggle_fullscreen);
    require(&ok, "window", "set_window_title", m.window.set_window_title);
    require(&ok, "window", "capture_cursor", m.window.capture_cursor);
    require(&ok, "renderer", "update_cameras", m.renderer.update_cameras);
    require(&ok, "renderer", "begin_frame", m.renderer.begin_frame);
    require(&ok, "renderer", "draw_debug_messages", m.renderer.draw_debug_messages);
    require(&ok, "renderer", "draw_frame", m.renderer.draw_frame);
    require(&ok, "renderer", "set_clear_color", m.renderer.set_clear_color);
    require(&ok, "sound", "end_of_frame", m.sound.end_of_frame);
    require(&ok, "play", "level_tick", m.play.level_tick);
    require(&ok, "play", "submit_game_entities", m.play.submit_game_entities);
    require(&ok, "play", "stop_level_sounds", m.play.stop_level_sounds);
    require(&ok, "editor", "editor_update", m.editor.editor_update);
    require(&ok, "editor", "editor_frame", m.editor.editor_frame);
    require(&ok, "network", "network_start", m.network.network_start);
    require(&ok, "network", "network_stop", m.network.network_stop);
    require(&ok, "network", "before_game_ticks", m.network.before_game_ticks);
    require(&ok, "network", "take_tick_adjustment", m.network.take_tick_adjustment);
    require(&ok, "network", "after_game_tick", m.network.after_game_tick);
    return ok;
}

bool check_frame_extras(const Frame_Extras& e) {
    bool ok = true;
    require(&ok, "frame", "draw_editor_overlays", e.draw_editor_overlays);
    require(&ok, "frame", "record_picking_pass", e.record_picking_pass);
    require(&ok, "frame", "draw_sprite_batch", e.draw_sprite_batch);
    require(&ok, "frame", "render_targets_recreated", e.render_targets_recreated);
    return ok;
}

Window_Procedures no_window() {
    // Positional initialisation: the order must follow the members of Window_Procedures, as the
    // checks above list them.
    return {wait_for_nothing, read_unit_rect, pump_nothing, cursor_at_origin, do_nothing, set_no_title, capture_nothing};
}
Renderer_Procedures no_renderer() { return {do_nothing, do_nothing, do_nothing, do_nothing, clear_nothing}; }
Sound_Procedures no_sound() { return {do_nothing}; }
Play_Procedures no_play() { return {tick_nothing, submit_nothing, do_nothing}; }
Editor_Procedures no_editor() { return {tick_nothing, do_nothing}; }
// The idle network never shifts ticks and ignores each finished tick.
Network_Procedures no_network() { return {do_nothing, do_nothing, do_nothing, no_tick_adjustment, after_no_tick}; }

// Frame_Extras has no idle table here; only check_frame_extras guards its slots.
Program_Modules idle_program_modules() { return {no_window(), no_renderer(), no_sound(), no_play(), no_editor(), no_network()}; }
