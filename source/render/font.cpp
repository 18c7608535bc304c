/*
 * Loads fonts and turns text into glyph quads. load_font reads the TrueType face and MSDF
 * description from the package and starts the atlas texture load; shape_text_with_font runs
 * HarfBuzz over UTF-8 into the one shared buffer in text_shaping; write_text_vertices and
 * shaped_text_width then read that buffer. A shaped buffer holds its glyphs only until the next
 * shaping call clears it.
 */
#include "render/font.h"

#include <climits>

#include "core/log.h"
#include "assets/asset_registry.h"
#include "platform/package.h"
#include "render/texture.h"
#include "core/strings.h"

Text_Shaping text_shaping;

// Only a description that does not parse fails, leaving *loaded false and creating no face or
// atlas; a TrueType over UINT_MAX bytes is passed as zero bytes.
Font load_font_from_bytes(std::string_view name, std::string_view truetype, std::string_view atlas_description, bool* loaded) {
    *loaded = false;
    Font font;
    if (!read_msdf_font(atlas_description, &font.msdf_font)) {
        log_error("Could not load MSDF atlas description file.\n");
        return Font{};
    }
    u32 length = truetype.size() > UINT_MAX ? 0 : u32(truetype.size());
    // HB_MEMORY_MODE_READONLY with no destroy callback makes the blob point at the caller's bytes
    // instead of copying them.
    font.fontface_data = hb_blob_create(truetype.data(), length, HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    font.fontface = hb_face_create(font.fontface_data, 0);
    font.font = hb_font_create(font.fontface);

    std::string atlas_name = format("fonts/%.png", name);
    // Distances must not be blended across mip levels or pass through sRGB decoding.
    set_texture_config(atlas_name, {FONT_ATLAS_AUTO_MIPMAP, FONT_ATLAS_MIP_COUNT, FONT_ATLAS_FORMAT, std::string(FONT_ATLAS_PATH_PREFIX), FONT_ATLAS_ASYNC_LOAD});
    font.texture = Asset<Asset_Type::Texture>::from(load_texture(atlas_name));
    *loaded = true;
    return font;
}

Font load_font(std::string_view name, bool* loaded) {
    bool found = false;
    std::string_view truetype = find_packed_file(format("fonts/%.ttf", name), &found);
    std::string_view description = find_packed_file(format("fonts/%.json", name), &found);
    // A missing description reads as empty text, which fails like a malformed one.
    return load_font_from_bytes(name, truetype, found ? description : std::string_view{}, loaded);
}

// Destroys in reverse order of creation, then resets every member so the Font reads as unloaded.
void free_font(Font* font) {
    hb_font_destroy(font->font);
    hb_face_destroy(font->fontface);
    hb_blob_destroy(font->fontface_data);
    free_msdf_font(&font->msdf_font);
    *font = Font{};
}

bool startup_text_shaping() {
    if (!text_shaping.buffer) text_shaping.buffer = hb_buffer_create();
    bool loaded = false;
    text_shaping.default_font = load_font(DEFAULT_FONT_NAME, &loaded);
    return loaded;
}

hb_buffer_t* shape_text_with_font(const Font& font, std::string_view text) {
    if (!text_shaping.buffer) text_shaping.buffer = hb_buffer_create();
    hb_buffer_t* buffer = text_shaping.buffer;
    // Clearing keeps the buffer's allocation, and room for 1024 glyphs spares regrowth; direction,
    // script and language are set outright instead of guessed, so every string shapes the same
    // way.
    hb_buffer_clear_contents(buffer);
    hb_buffer_pre_allocate(buffer, 1024);
    int length = text.size() > size_t(INT_MAX) ? INT_MAX : int(text.size());
    hb_buffer_add_utf8(buffer, text.data(), length, 0, length);
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, HB_SCRIPT_LATIN);
    hb_buffer_set_language(buffer, hb_language_from_string("cs", -1));
    // A font that failed to load shapes with HarfBuzz's empty font.
    hb_shape(font.font ? font.font : hb_font_get_empty(), buffer, nullptr, 0);
    return buffer;
}

hb_buffer_t* shape_text(std::string_view text) { return shape_text_with_font(text_shaping.default_font, text); }

u32 shaped_glyph_count(hb_buffer_t* shaped) { return hb_buffer_get_length(shaped); }

Vector2 write_text_vertices(const Font& font, hb_buffer_t* shaped, f32 font_size, Text_Vertex* vertices) {
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(shaped, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(shaped, &count);
    const MSDF_Font& msdf = font.msdf_font;
    // Font units to pixels: with 1000 units per em and a 20-pixel font, a 600-unit advance moves
    // the pen 12 pixels. Without a face 1000 is assumed, and a zero atlas size becomes 1 so the
    // divisions stay finite.
    f32 upem = font.fontface ? f32(hb_face_get_upem(font.fontface)) : 1000.0f;
    f32 units_to_pixels = font_size / upem;
    f32 atlas_width = msdf.atlas.width ? f32(msdf.atlas.width) : 1.0f;
    f32 atlas_height = msdf.atlas.height ? f32(msdf.atlas.height) : 1.0f;
    f32 x = 0, y = 0;
    for (unsigned i = 0; i < count; i += 1) {
        // Glyphs the description does not cover (a description made for another
        // face) draw nothing but still advance.
        Glyph glyph;
        // After shaping, HarfBuzz's codepoint field holds the glyph index, which indexes the
        // description's glyph list.
        if (infos[i].codepoint < u64(msdf.glyphs.count)) glyph = msdf.glyphs[infos[i].codepoint];
        const Bounds& plane = glyph.planeBounds;
        const Bounds& atlas = glyph.atlasBounds;
        // HarfBuzz offsets are font units with y upwards; the screen's y grows downwards.
        f32 offset_x = f32(positions[i].x_offset) * units_to_pixels;
        f32 offset_y = -f32(positions[i].y_offset) * units_to_pixels;
        // Plane bounds are in ems from the pen at the baseline and atlas bounds count from the
        // atlas's bottom, hence the flips: at 20 pixels a plane bottom of -0.2 puts the quad 4
        // pixels below the baseline, and an atlas top of 100 in a 400-pixel atlas gives v0 = 0.75.
        f32 left = x + offset_x + plane.left * font_size;
        f32 right = left + (plane.right - plane.left) * font_size;
        f32 bottom = y + offset_y - plane.bottom * font_size;
        f32 top = bottom - (plane.top - plane.bottom) * font_size;
        f32 u0 = atlas.left / atlas_width, u1 = atlas.right / atlas_width;
        f32 v0 = 1 - atlas.top / atlas_height, v1 = 1 - atlas.bottom / atlas_height;
        Text_Vertex* v = vertices + u64(i) * TEXT_VERTICES_PER_GLYPH;
        v[0] = {{right, top}, {u1, v0}};
        v[1] = {{left, top}, {u0, v0}};
        v[2] = {{left, bottom}, {u0, v1}};
        v[3] = {{left, bottom}, {u0, v1}};
        v[4] = {{right, bottom}, {u1, v1}};
        v[5] = {{right, top}, {u1, v0}};
        x += f32(positions[i].x_advance) * units_to_pixels;
        y += f32(positions[i].y_advance) * units_to_pixels;
    }
    return {x, font_size * msdf.metrics.descender};
}

// Adds the same advances as write_text_vertices, so it equals the x that function returns for the
// same buffer and size.
f32 shaped_text_width(const Font& font, hb_buffer_t* shaped, f32 font_size) {
    unsigned count = 0;
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(shaped, &count);
    f32 upem = font.fontface ? f32(hb_face_get_upem(font.fontface)) : 1000.0f;
    f32 x = 0;
    for (unsigned i = 0; i < count; i += 1) x += f32(positions[i].x_advance) * (font_size / upem);
    return x;
}
