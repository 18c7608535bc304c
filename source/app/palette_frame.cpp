// The palette's part of the frame: the list gathered and ranked, the box, the
// prompt and the entries drawn over everything in render layer 9, and the
// selected command run.
#include "app/main_loop.h"
#include "app/palette.h"
#include "app/palette_commands.h"
#include "assets/sprite.h"
#include "core/strings.h"
#include "render/render_commands.h"
#include "render/screen_drawing.h"
#include "render/srgb.h"

namespace {

// The palette's render layer; palette_update_and_draw gives every camera at least this many plus
// one layers.
constexpr u8 PALETTE_LAYER = 9;
constexpr f32 ENTRY_HEIGHT = 32;

Sprite_Batch palette_batch;

// Colours are picked in sRGB; text colours are linearised here, sprite colours by the batch.
void draw_text(std::string_view text, Vector2 at, Color srgb) { draw_screen_text(text, at, srgb_to_linear(srgb)); }

// The batch is cleared and refilled on every draw, so nothing from an earlier frame remains.
void draw_palette(const Palette& p, const std::vector<Command>& commands, f32 w, f32 h) {
    clear_sprite_batch(&palette_batch);
    const Sprite* box = get_asset(&sprite_storage, find_asset("uibox"));
    f32 count = f32(commands.size());
    // Tints the whole screen, then a prompt bar from h / 2 - 316 and below it a list box from h /
    // 2 - 284, growing by ENTRY_HEIGHT per entry plus 12. Example: 1080 high with 5 entries: bar
    // 224 to 256, list box 256 to 428.
    add_sprite_rectangle(&palette_batch, box, {0, 0}, {w, h}, {0.1f, 0.2f, 0.3f, 0.1f});
    add_sprite_rectangle(&palette_batch, box, {w / 4, h / 2 - 316}, {w / 2, ENTRY_HEIGHT}, {0.1f, 0.1f, 0.12f, 0.9f});
    add_sprite_rectangle(&palette_batch, box, {w / 4, h / 2 - 284}, {w / 2, count * ENTRY_HEIGHT + 12}, {0.4f, 0.3f, 0.12f, 0.9f});
    if (palette_batch.index_buffer.count > 0) schedule_sprite_batch(&render_commands.camera_screen, &palette_batch);

    Vector2 prompt{w / 4 + 16, h / 2 - 294};
    if (p.text_length > 0) draw_text(format(" > %", palette_text(p)), prompt, {1, 1, 1, 1});
    else draw_text(" > command pallete: start typing commands...", prompt, {1, 1, 1, 0.5f});
    for (size_t i = 0; i < commands.size(); i += 1) {
        Color color = s64(i) == p.selection ? Color{1, 1, 0.7f, 1} : Color{1, 1, 1, 0.5f};
        // Entry i sits (i + 1) entry heights below h / 2 - 290, so the first is at h / 2 - 258,
        // just under the prompt.
        draw_text(commands[i].display_name, {w / 4 + 46, h / 2 - 290 + f32(i + 1) * ENTRY_HEIGHT}, color);
    }
}

}  // namespace

void palette_run_chosen_command() { run_chosen_command(&palette); }

void palette_update_and_draw() {
    // Every camera gets a layer 9, so drawing into it cannot index past a camera's layers.
    for (Camera* camera : render_commands.all_cameras)
        if (camera->layers.size() <= PALETTE_LAYER) camera->layers.resize(PALETTE_LAYER + 1);
    u8 previous_layer = render_commands.current_render_layer;
    // Saved and restored so the rest of the frame keeps drawing in its own layer.
    render_commands.current_render_layer = PALETTE_LAYER;
    if (palette.open) {
        std::vector<Command> commands = gather_commands(palette_text(palette));
        // Ranking before drawing makes the highlighted entry and the one Enter takes the same.
        rank_commands(&palette, &commands);
        draw_palette(palette, commands, f32(loop_state.client_width), f32(loop_state.client_height));
        choose_requested_command(&palette, commands);
    }
    // Cleared when the palette is closed too, so a request never carries into a later frame.
    palette.execute_requested = false;
    render_commands.current_render_layer = previous_layer;
}
