// The key map over the frame: a dark box in render layer 8 (under the palette's
// layer 9) with the title and the rows of the current mode, keys on the left and
// what they do on the right, sized to fit the window.
#include "app/key_map.h"
#include "core/log.h"
#include "app/main_loop.h"
#include "app/palette.h"
#include "assets/sprite.h"
#include "render/render_commands.h"
#include "render/screen_drawing.h"
#include "render/srgb.h"

namespace {

constexpr u8 KEY_MAP_LAYER = 8;
constexpr Color BOX_COLOR = {0.02f, 0.03f, 0.06f, 0.88f};  // sRGB, linearised by the batch
constexpr Color TITLE_COLOR = {1, 1, 1, 1};
constexpr Color HEADING_COLOR = {0.55f, 0.75f, 1, 1};
constexpr Color KEYS_COLOR = {1, 0.85f, 0.4f, 1};
constexpr Color ACTION_COLOR = {1, 1, 1, 1};

Sprite_Batch key_map_batch;

// The width of a text at a size of one pixel, measured at 100 pixels.
f32 width_per_pixel(std::string_view text) {
    const Font& font = text_shaping.default_font;
    return shaped_text_width(font, shape_text_with_font(font, text), 100) / 100;
}

bool draw_text(std::string_view text, Vector2 at, f32 size, Color srgb) {
    GPU_Shaped_Text shaped;
    if (!build_shaped_text(text_shaping.default_font, text, size, &shaped)) return false;
    shaped.position = at;
    schedule_shaped_text(&render_commands.camera_screen, shaped, at, srgb_to_linear(srgb));
    return true;
}

// A line the map drew: a heading, or a row as key_map_row_text tells it.
struct Drawn_Line {
    bool heading = false;
    std::string text;
};

std::vector<Drawn_Line> draw_key_map(Key_Where mode, f32 w, f32 h, Key_Map_Layout* layout_out) {
    std::vector<Key_Map_Item> items = key_map_items(mode);
    std::string title = key_map_title(mode);
    // Headings run on into the actions' column: only the rows set the keys' width.
    f32 keys_width = 0, action_width = 0, heading_width = 0;
    for (const Key_Map_Item& item : items) {
        f32& widest = item.heading ? heading_width : keys_width;
        f32 k = width_per_pixel(item.keys), a = item.heading ? 0 : width_per_pixel(item.action);
        if (k > widest) widest = k;
        if (a > action_width) action_width = a;
    }
    if (heading_width > keys_width + 1 + action_width) action_width = heading_width - keys_width - 1;  // the gap is one text size
    Key_Map_Layout layout = layout_key_map(s64(items.size()), keys_width, action_width, width_per_pixel(title), w, h);
    *layout_out = layout;

    clear_sprite_batch(&key_map_batch);
    add_sprite_rectangle(&key_map_batch, get_asset(&sprite_storage, find_asset("uibox")), {layout.left, layout.top},
                         {layout.width, layout.height}, BOX_COLOR);
    if (key_map_batch.index_buffer.count > 0) schedule_sprite_batch(&render_commands.camera_screen, &key_map_batch);

    f32 s = layout.text_size, padding = s;
    s64 per_column = layout.rows_per_column > 0 ? layout.rows_per_column : 1;
    std::vector<Drawn_Line> drawn;
    f32 first_baseline = layout.top + padding + s;
    draw_text(title, {layout.left + padding, first_baseline}, s, TITLE_COLOR);
    for (size_t i = 0; i < items.size(); i += 1) {
        s64 column = s64(i) / per_column, row = s64(i) % per_column;
        f32 x = layout.left + padding + f32(column) * (layout.column_width + 2 * s);
        f32 y = first_baseline + layout.line_height * (1.5f + f32(row));
        const Key_Map_Item& item = items[i];
        if (item.heading) {
            if (draw_text(item.keys, {x, y}, s, HEADING_COLOR)) drawn.push_back({true, std::string(item.keys)});
            continue;
        }
        bool keys = draw_text(item.keys, {x, y}, s, KEYS_COLOR);
        bool action = draw_text(item.action, {x + layout.action_x, y}, s, ACTION_COLOR);
        if (keys && action) drawn.push_back({false, key_map_row_text({item.where, item.keys, item.action})});
    }
    return drawn;
}

}  // namespace

void key_map_update_and_draw() {
    bool held = (input.keyboard.key[KEY_MAP_KEY] & Pressed) != 0;
    Key_Map_Overlay& overlay = key_map_overlay;
    if (!key_map_visible(&overlay, held, palette.open)) {
        if (overlay.shown) log_message("key map hidden");
        overlay.shown = false;
        return;
    }
    Key_Where mode = app_mode == App_Mode::Game ? Key_Where::Game : Key_Where::Editor;
    for (Camera* camera : render_commands.all_cameras)
        if (camera->layers.size() <= KEY_MAP_LAYER) camera->layers.resize(KEY_MAP_LAYER + 1);
    u8 previous_layer = render_commands.current_render_layer;
    render_commands.current_render_layer = KEY_MAP_LAYER;
    Key_Map_Layout layout;
    std::vector<Drawn_Line> drawn = draw_key_map(mode, f32(loop_state.client_width), f32(loop_state.client_height), &layout);
    render_commands.current_render_layer = previous_layer;

    if (overlay.shown && overlay.shown_mode == mode) return;
    overlay.shown = true;
    overlay.shown_mode = mode;
    s64 rows = 0;
    for (const Drawn_Line& line : drawn) rows += line.heading ? 0 : 1;
    std::string columns = format("% column%", layout.columns, layout.columns == 1 ? "" : "s");
    log_message("key map shown: %, % lines (% px text in %%)", key_where_name(mode), rows, layout.text_size, columns,
                layout.fits ? "" : ", clipped");
    for (const Drawn_Line& line : drawn) log_message(line.heading ? "key map heading: %" : "key map line: %", line.text);
}
