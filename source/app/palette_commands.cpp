/*
 * Builds the palette's entries and their handlers: each provider returns Command values whose
 * display_name is the text ranked and shown, with an argument naming the level, colour or autosave
 * acted on. Editing handlers capture before-records and pass them to record_if_editing, which
 * files them in the undo history only in the editor. Handlers report through *close whether the
 * palette shuts; the level and save-as entries instead rewrite the palette text so the next
 * frame's gather_commands offers follow-up entries. A name typed after "save as" is parsed in
 * level_commands and checked again by save_as_refusal when run.
 */
#include "app/palette_commands.h"

#include <cmath>
#include <filesystem>

#include "app/key_map.h"
#include "app/launch_settings.h"
#include "core/log.h"
#include "app/main_loop.h"
#include "app/program_modules.h"
#include "core/screen_messages.h"
#include "core/strings.h"
#include "editor/autosave.h"
#include "entity/brush_geometry.h"
#include "editor/editor_camera.h"
#include "editor/editor_state.h"
#include "editor/entity_groups.h"
#include "editor/undo.h"
#include "assets/entity_text.h"
#include "editor/level_files.h"
#include "editor/level_names.h"
#include "editor/level_switch.h"
#include "render/render_commands.h"
#include "render/render_context.h"
#include "render/vulkan_context.h"

namespace {

// Used both to spell the entries and to read back the name typed after them.
constexpr std::string_view SAVE_AS = "save as";
// Marks the entry that may overwrite another existing level; save_as_command looks for it at the
// end of display_name.
constexpr std::string_view REPLACE_SUFFIX = " (replace)";

struct Named_Color {
    std::string_view name;
    Color color;
};
// Each name is both the entry's suffix and its argument, which set_brush_color matches back to a
// colour.
constexpr Named_Color BRUSH_COLORS[] = {
    {"default", {0.5f, 0.5f, 1, 1}}, {"white", {1, 1, 1, 1}},     {"light gray", {0.8f, 0.8f, 0.8f, 1}},
    {"dark gray", {0.3f, 0.3f, 0.3f, 1}}, {"red", {1, 0.1f, 0.1f, 1}},
};

void add(std::vector<Command>* list, std::string name, Command_Handler handler, std::string argument = {}) {
    list->push_back({std::move(name), handler, std::move(argument)});
}

// Edits made in the editor go into its undo history; during play the world is a
// copy that is thrown away, so its edits are not recorded.
void record_if_editing(std::string_view name, std::vector<Entity_Record>&& before) {
    if (app_mode == App_Mode::Editor) record_edit(name, std::move(before));
    else free_entity_records(&before);
}

Entity_Reference<Transform> make_transform_at_ground() {
    const Camera& camera = render_commands.camera_world;
    // The ray through the screen centre, {0, 0} in these coordinates.
    Ray center = camera_ray(camera.view_matrix, camera.projection_matrix, {0, 0});
    Entity_Reference<Transform> transform = create_entity<Transform>();
    get_entity(transform)->position = ground_point(center);
    return transform;
}

void make_player_spawn_command(const Command&, bool* close) {
    Entity_Reference<Transform> transform = make_transform_at_ground();
    Entity_Reference<Player_Spawn_Point> spawn = create_entity<Player_Spawn_Point>();
    get_entity(spawn)->transform = transform;
    Generic_Entity_Reference made[2] = {transform, spawn};
    // Both entities are new, so the before-state of the undo entry comes from not_live_records of
    // the two.
    record_if_editing("make player spawn", not_live_records(made));
    log_message("Made a Player_Spawn_Point at % % %", get_entity(transform)->position.x, get_entity(transform)->position.y,
                get_entity(transform)->position.z);
    *close = true;
}

void make_box_brush_command(const Command&, bool* close) {
    Entity_Reference<Transform> transform = make_transform_at_ground();
    Entity_Reference<Brush_Entity> brush = create_entity<Brush_Entity>();
    get_entity(brush)->transform = transform;
    get_entity(brush)->brush = make_box_brush(1);
    Generic_Entity_Reference made[2] = {transform, brush};
    record_if_editing("make box brush", not_live_records(made));
    Vector3 at = get_entity(transform)->position;
    log_message("Made a Brush_Entity at % % %", at.x, at.y, at.z);
    *close = true;
}

std::vector<Generic_Entity_Reference> selected_entities() {
    std::vector<Generic_Entity_Reference> result;
    // Indices whose entity no longer exists are skipped.
    for (u64 index : std::span(editor_state.selected_entities.data, size_t(editor_state.selected_entities.count))) {
        Generic_Entity_Reference entity = entity_at_index(index);
        if (get_entity(entity)) result.push_back(entity);
    }
    return result;
}

void set_brush_color(const Command& command, bool* close) {
    *close = true;
    const Named_Color* named = nullptr;
    for (const Named_Color& c : BRUSH_COLORS)
        if (c.name == command.argument) named = &c;
    if (!named) return;
    std::vector<Generic_Entity_Reference> brushes;
    for (const Generic_Entity_Reference& entity : selected_entities())
        if (entity.type == &TYPE_Brush_Entity) brushes.push_back(entity);
    std::vector<Entity_Record> before = capture_entity_records(brushes);
    for (const Generic_Entity_Reference& entity : brushes) apply_brush_color(&static_cast<Brush_Entity*>(get_entity(entity))->brush, named->color);
    record_if_editing("set brush color", std::move(before));
}

// Information lines do nothing when run and leave the palette open.
void information_line(const Command&, bool* close) { *close = false; }

// "Type.member = value" for each saved member of each entity that refers to a selected one.
void add_information_lines(std::vector<Command>* list) {
    for (const Generic_Entity_Reference& selected : selected_entities())
        for (const Generic_Entity_Reference& referrer : find_referrers(selected, false)) {
            std::string fields = write_record_text(referrer.type, get_entity(referrer));
            size_t start = 0;
            while (start < fields.size()) {
                size_t end = fields.find('\n', start);
                if (end == std::string::npos) end = fields.size();
                // Blank lines of the record text make no entry; the last line needs no trailing
                // newline.
                if (end > start) add(list, format("%.%", referrer.type->name, std::string_view(fields).substr(start, end - start)), information_line);
                start = end + 1;
            }
        }
}

void level_command(const Command&, bool* close) {
    // Replacing the text keeps the palette open and makes the next gather offer one entry per
    // level.
    set_palette_text(&palette, "level");
    *close = false;
}

void save_level_command(const Command&, bool* close) {
    if (save_level()) autosave_level_saved();
    *close = true;
}

// Without a name the entry asks for one; with one it saves the world under that
// name, which becomes the loaded level when the save succeeds. Another existing
// level is replaced only from the entry that says so.
void save_as_command(const Command& command, bool* close) {
    if (command.argument.empty()) {
        // The trailing blank gives the text the "save as " form that level_commands reads a name
        // from.
        set_palette_text(&palette, format("% ", SAVE_AS));
        *close = false;
        return;
    }
    *close = true;
    std::string name = trimmed_level_name(command.argument);
    // Replacing another existing level needs the entry with REPLACE_SUFFIX, which level_commands
    // offers only in that case.
    std::string refusal = save_as_refusal(name, ends_with(command.display_name, REPLACE_SUFFIX));
    if (!refusal.empty()) {
        log_message("Level not saved: %", refusal);
        display_message(format("NOT saved: %", refusal), 6, Color{1, 0.1f, 0.1f, 1});
        return;
    }
    // loaded_level is set first because save_level writes under it; on failure it is put back so
    // the editor still names the old level.
    std::string previous = editor_state.loaded_level;
    editor_state.loaded_level = name;
    if (!save_level()) {
        editor_state.loaded_level = previous;
        return;
    }
    autosave_level_saved();
    log_message("Level \"%\" saved as \"%\"", previous, name);
}

void load_level_command(const Command& command, bool* close) {
    *close = true;
    std::string_view entry = command.display_name;
    // The level name is everything after the first blank, so "level forest" and "lvl forest" both
    // load "forest"; these entries carry no argument.
    size_t blank = entry.find(' ');
    if (blank == std::string_view::npos) return;
    editor_load_level(entry.substr(blank + 1));
}

// The autosave becomes the world of the loaded level; the saved level stays as it
// is until the user saves.
void restore_autosave_command(const Command& command, bool* close) {
    *close = true;
    std::string level = editor_state.loaded_level;
    // The argument is the autosave path from list_autosaves.
    if (!editor_restore_autosave(level, command.argument)) {
        display_message("autosave NOT restored, see the log", 4, Color{1, 0.1f, 0.1f, 1});
        return;
    }
    log_message("Restored the autosave \"%\" of level \"%\"", command.argument, level);
    display_message(format("restored autosave of \"%\"; save to keep it", level), 4, Color{0, 0, 0.9f, 1});
}

void switch_mode_command(const Command&, bool* close) {
    switch_app_mode();
    *close = true;
}

void toggle_fullscreen_command(const Command&, bool* close) {
    modules.window.toggle_fullscreen();
    // The setting is flipped along with the window so it matches the current state.
    launch_settings.is_fullscreen = !launch_settings.is_fullscreen;
    *close = true;
}

void toggle_vsync_command(const Command&, bool* close) {
    // Without a device nothing changes, but the palette still closes.
    if (vulkan_context.device) toggle_vsync(&vulkan_context, &render_context);
    *close = true;
}

void keys_command(const Command&, bool* close) {
    toggle_key_map_pinned();
    *close = true;
}

void exit_command(const Command&, bool* close) {
    loop_state.quit_requested = true;
    *close = true;
}

}  // namespace

Vector3 ground_point(const Ray& center_ray) {
    // Solves origin.y + t * direction.y = 0; a nearly level ray (|y| at most 1e-6) uses t = 0, the
    // origin itself. Example: origin y 10, direction y -0.5 gives t = 20.
    f32 t = std::fabs(center_ray.direction.y) > 1e-6f ? -center_ray.origin.y / center_ray.direction.y : 0;
    Vector3 point = center_ray.origin + center_ray.direction * t;
    // trunc moves toward zero: 3.7 becomes 3.5 and -3.7 becomes -3.5.
    auto snap = [](f32 v) { return std::trunc(v * 2) / 2; };
    return {snap(point.x), snap(point.y), snap(point.z)};
}

std::string level_keyword(std::string_view text) {
    size_t blank = text.find(' ');
    // The typed first word is kept, e.g. "lvl te" gives "lvl", so every level entry begins with
    // the same word as the text and scores alike.
    if (blank != std::string_view::npos) return std::string(text.substr(0, blank));
    // E.g. "lv" or "levels" alone give "level".
    return text == "lvl" ? "lvl" : "level";
}

// Also true for "levels" or "lvls", since only the prefix is checked.
bool offers_level_entries(std::string_view text) { return starts_with(text, "level") || starts_with(text, "lvl"); }

std::vector<Command> editor_commands() {
    std::vector<Command> list;
    add(&list, "make player spawn", make_player_spawn_command);
    add(&list, "make box brush", make_box_brush_command);
    // Colour and information entries need a selection.
    if (editor_state.selected_entities.count == 0) return list;
    for (const Named_Color& c : BRUSH_COLORS) add(&list, format("set brush color %", c.name), set_brush_color, std::string(c.name));
    add_information_lines(&list);
    return list;
}

std::vector<Command> level_commands(std::string_view text) {
    std::vector<Command> list;
    // During play this provider offers nothing.
    if (app_mode != App_Mode::Editor) return list;
    if (offers_level_entries(text)) {
        std::string keyword = level_keyword(text);
        // In this case only the level entries are offered, each prefixed with the typed keyword.
        for (const std::string& level : list_levels()) add(&list, format("% %", keyword, level), load_level_command);
        return list;
    }
    add(&list, "level", level_command);
    add(&list, "save level", save_level_command);
    std::string name;
    // Only text beginning with "save as " yields a name; e.g. "save as forest (replace)" gives
    // "forest" once the next line strips the suffix.
    if (starts_with(text, format("% ", SAVE_AS))) name = trimmed_level_name(text.substr(SAVE_AS.size() + 1));
    if (ends_with(name, REPLACE_SUFFIX)) name = trimmed_level_name(name.substr(0, name.size() - REPLACE_SUFFIX.size()));  // typed out in full
    // No name gives the bare entry, whose handler writes "save as " into the text; the name of
    // another existing level gets the replace entry; any other name, the loaded level's own
    // included, gets the plain entry.
    if (name.empty()) add(&list, std::string(SAVE_AS), save_as_command);
    else if (name != editor_state.loaded_level && level_exists(name)) add(&list, format("% %%", SAVE_AS, name, REPLACE_SUFFIX), save_as_command, name);
    else add(&list, format("% %", SAVE_AS, name), save_as_command, name);
    std::vector<std::string> autosaves = list_autosaves(editor_state.loaded_level);
    for (size_t i = autosaves.size(); i-- > 0;)  // newest first
        add(&list, format("restore autosave %", std::filesystem::path(autosaves[i]).filename().string()), restore_autosave_command, autosaves[i]);
    return list;
}

std::vector<Command> global_commands() {
    std::vector<Command> list;
    add(&list, "switch game/editor", switch_mode_command);
    add(&list, "toggle fullscreen", toggle_fullscreen_command);
    // The entry's name is built from vulkan_context on every gather.
    add(&list, toggle_vsync_command_name(vulkan_context), toggle_vsync_command);
    add(&list, std::string(KEY_MAP_COMMAND), keys_command);
    add(&list, "exit", exit_command);
    return list;
}

std::vector<Command> gather_commands(std::string_view text) {
    std::vector<Command> list = editor_commands();
    // Editor entries come first, then level, then global ones; equal scores keep this order when
    // ranked.
    for (std::vector<Command> more : {level_commands(text), global_commands()})
        for (Command& command : more) list.push_back(std::move(command));
    return list;
}
