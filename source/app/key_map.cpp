/*
 * Keeps the single table of key bindings and derives two things from it: the README's markdown
 * table, and the content and layout of the F2 key map overlay. key_map_rows picks the current
 * mode's rows, then the rows for both modes, then the palette's; key_map_items puts a heading
 * before each group. layout_key_map searches text sizes and column counts for the largest text
 * that fits the window. key_map_overlay holds the pinned state, which key_map_visible updates from
 * the F2 key state.
 */
#include "app/key_map.h"

#include <cmath>

#include "core/strings.h"

Key_Map_Overlay key_map_overlay;

namespace {

using enum Key_Where;

// The one table of keys. A key the game, the editor or the palette starts to read
// gets its row here, and the README's table must then show the same row.
constexpr Key_Binding KEY_BINDINGS[] = {
    {Editor, "Right mouse + mouse", "look around"},
    {Editor, "Right mouse + W A S D", "fly forward, left, back, right"},
    {Editor, "Right mouse + E / Q", "fly up / down"},
    {Editor, "Right mouse + Shift", "fly twice as fast"},
    {Editor, "Mouse wheel", "flying speed up / down"},
    {Editor, "Left click", "select the brush, mesh or label under the mouse; empty ground clears"},
    {Editor, "W", "Move gizmo: drag an arrow to move the selection"},
    {Editor, "E", "Rotate gizmo: drag a ring to turn the selection"},
    {Editor, "T", "Faces gizmo: drag a face's cube to push or pull it"},
    {Editor, "Z", "Planes gizmo: drag a face's middle to move its plane"},
    {Editor, "U", "gizmo axes: Global or the entity's Local"},
    {Editor, "Control (held in a drag)", "no snapping to the grid or 9 degrees"},
    {Editor, "Space", "Planes gizmo: add a plane at the camera, facing its view"},
    {Editor, "B", "Draw brush tool: drag a rectangle on a surface, move for the height, click"},
    {Editor, "C", "Clip tool on the selected brush: click two or three points on its faces"},
    {Editor, "Enter (Clip tool)", "cut the brush in two and keep both halves"},
    {Editor, "Shift+Enter (Clip tool)", "cut the brush and keep the half on the camera's side"},
    {Editor, "Escape (in a tool)", "cancel the tool's work; again to leave the tool"},
    {Editor, "[ / ]", "halve / double the grid step (1/16 m to 8 m)"},
    {Editor, "Shift + left click", "add the group under the mouse to the selection, or take it out"},
    {Editor, "Control+D", "duplicate the selected entity groups"},
    {Editor, "Delete", "delete the selected entity groups"},
    {Editor, "Control+C", "copy the selected entity groups to the clipboard"},
    {Editor, "Control+V", "paste entity groups from the clipboard where the mouse points"},
    {Editor, "Control+S", "save the level"},
    {Editor, "Control+Z", "undo the last edit"},
    {Editor, "Control+Y", "redo"},
    {Editor, "Control+Shift+Z", "redo"},
    {Editor, "F8", "rebuild the program and reload it in place"},
    {Game, "W A S D", "walk"},
    {Game, "Mouse", "look around"},
    {Game, "Space", "jump"},
    {Game, "Left click", "throw a snowball"},
    {Game, "Grave ` (held)", "every player's hits scored and taken and round trip"},
    {Both, "F5", "switch between the game and the editor"},
    {Both, "F1", "fullscreen on / off"},
    {Both, "F3", "hide / show the debug lines"},
    {Both, "Tab or Escape", "open / close the command palette"},
    {Both, "F2 (held)", "show this key map (palette: keys)"},
    {Palette, "Typing", "rank the commands by the typed text"},
    {Palette, "Up / Down", "choose a command"},
    {Palette, "Enter", "run the chosen command"},
    {Palette, "Backspace", "remove the last typed character"},
};

// Text sizes are tried from largest to smallest in steps of 1, so 11 sizes in all.
constexpr f32 KEY_MAP_LARGEST_TEXT = 18, KEY_MAP_SMALLEST_TEXT = 8;
constexpr s64 KEY_MAP_MOST_COLUMNS = 3;
constexpr f32 WINDOW_MARGIN = 16;

}  // namespace

std::span<const Key_Binding> key_bindings() { return KEY_BINDINGS; }

std::string_view key_where_name(Key_Where where) {
    switch (where) {
        case Editor: return "editor";
        case Game: return "game";
        case Both: return "both";
        case Palette: return "palette";
    }
    // Reached only for a value outside the four enumerators.
    return "";
}

std::string key_map_readme_row(const Key_Binding& binding) {
    // For example, {Game, "Space", "jump"} gives "| Space | game | jump |".
    return format("| % | % | % |", binding.keys, key_where_name(binding.where), binding.action);
}

std::string key_map_readme_table() {
    std::string table = "| Keys | Where | What they do |\n|---|---|---|\n";
    for (const Key_Binding& binding : KEY_BINDINGS) table += key_map_readme_row(binding) + "\n";
    return table;
}

std::vector<Key_Binding> key_map_rows(Key_Where mode) {
    std::vector<Key_Binding> rows;
    // Groups come in this order, each group in table order, so the rows for `mode` always lead.
    for (Key_Where where : {mode, Both, Palette})
        for (const Key_Binding& binding : KEY_BINDINGS)
            if (binding.where == where) rows.push_back(binding);
    return rows;
}

std::string key_map_title(Key_Where mode) {
    // Any mode other than Game is titled as the editor.
    return format("Keys in the %   (hold F2, or run the palette command keys; F2 hides it)", mode == Game ? "game" : "editor");
}

std::string_view key_where_heading(Key_Where where) {
    switch (where) {
        case Editor: return "In the editor";
        case Game: return "In the game";
        case Both: return "In both modes";
        case Palette: return "In the command palette";
    }
    return "";
}

std::vector<Key_Map_Item> key_map_items(Key_Where mode) {
    std::vector<Key_Map_Item> items;
    for (const Key_Binding& row : key_map_rows(mode)) {
        // A heading item goes in whenever the group changes. Since key_map_rows returns rows
        // grouped, each group gets exactly one heading. A heading's second text stays empty.
        if (items.empty() || items.back().where != row.where) items.push_back({true, row.where, key_where_heading(row.where), {}});
        items.push_back({false, row.where, row.keys, row.action});
    }
    return items;
}

std::string key_map_row_text(const Key_Binding& binding) { return format("% : %", binding.keys, binding.action); }

// Widths are passed per pixel of text size and scaled by each candidate size. Sizes run from 18
// down to 8, and 1 to 3 columns are tried at each size. The first layout that fits wins, so larger
// text is preferred over fewer columns.
Key_Map_Layout layout_key_map(s64 line_count, f32 keys_width_per_pixel, f32 action_width_per_pixel, f32 title_width_per_pixel,
                              f32 window_width, f32 window_height) {
    Key_Map_Layout layout;
    f32 room_x = window_width - 2 * WINDOW_MARGIN, room_y = window_height - 2 * WINDOW_MARGIN;
    for (f32 size = KEY_MAP_LARGEST_TEXT; size >= KEY_MAP_SMALLEST_TEXT; size -= 1) {
        for (s64 columns = 1; columns <= KEY_MAP_MOST_COLUMNS; columns += 1) {
            Key_Map_Layout l;
            l.text_size = size;
            l.line_height = std::ceil(size * 1.3f);
            l.columns = columns;
            // This is ceiling division: for example, 43 lines in 3 columns give 15 rows.
            l.rows_per_column = line_count > 0 ? (line_count + columns - 1) / columns : 0;
            f32 gap = size, padding = size;
            l.action_x = std::ceil(keys_width_per_pixel * size + gap);
            l.column_width = l.action_x + std::ceil(action_width_per_pixel * size);
            // Neighbouring columns are separated by twice the gap.
            f32 inner = f32(columns) * l.column_width + f32(columns - 1) * 2 * gap;
            f32 title = std::ceil(title_width_per_pixel * size);
            l.width = 2 * padding + (inner > title ? inner : title);
            // The title line, half a line of space, the rows, and room below the last baseline.
            l.height = 2 * padding + l.line_height * (1.5f + f32(l.rows_per_column)) + size * 0.3f;
            l.fits = l.width <= room_x && l.height <= room_y;
            l.left = std::floor((window_width - l.width) / 2);
            l.top = std::floor((window_height - l.height) / 2);
            if (l.fits) return l;
            // When nothing fits, the result is the size 8, 3 column layout with fits false. It is
            // still centred, so left or top can go negative.
            layout = l;  // the last one tried: the smallest text in the most columns
        }
    }
    return layout;
}

void toggle_key_map_pinned() { key_map_overlay.pinned = !key_map_overlay.pinned; }

// Must be called every frame to catch the press edge. A fresh press of the key clears the pin, so
// pressing the key closes a map pinned from the palette. The map shows while the key is held or
// pinned, but never while the palette is open.
bool key_map_visible(Key_Map_Overlay* overlay, bool key_held, bool palette_open) {
    if (key_held && !overlay->key_held_before) overlay->pinned = false;
    overlay->key_held_before = key_held;
    return (key_held || overlay->pinned) && !palette_open;
}
