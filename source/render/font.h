#pragma once
// Fonts: a TrueType face that HarfBuzz shapes text with, the MSDF atlas
// description and the atlas texture; and the glyph quads of shaped text.
#include <string_view>

#include <hb.h>

#include "core/asset_handle.h"
#include "core/math.h"
#include "render/gpu_types.h"
#include "render/msdf_font.h"

struct Font {
    hb_blob_t* fontface_data = nullptr;  // the TrueType bytes, read-only, in the package
    hb_face_t* fontface = nullptr;
    hb_font_t* font = nullptr;
    MSDF_Font msdf_font;
    Asset<Asset_Type::Texture> texture;
};

// 16 bytes; six per glyph.
struct Text_Vertex {
    Vector2 position;
    Vector2 texcoord;
};
static_assert(sizeof(Text_Vertex) == 16);

constexpr u32 TEXT_VERTICES_PER_GLYPH = 6;

struct GPU_Shaped_Text {
    Vector2 position;
    Vector2 size;
    GPU_Buffer buffer;
    u32 vertex_count = 0;
    Asset<Asset_Type::Texture> texture;
};

// The atlas texture's settings: the distances are linear data, sampled from one level.
constexpr bool FONT_ATLAS_AUTO_MIPMAP = false;
constexpr u32 FONT_ATLAS_MIP_COUNT = 1;
constexpr VkFormat FONT_ATLAS_FORMAT = VK_FORMAT_R8G8B8A8_UNORM;
constexpr std::string_view FONT_ATLAS_PATH_PREFIX = "textures/";
constexpr bool FONT_ATLAS_ASYNC_LOAD = true;

constexpr std::string_view DEFAULT_FONT_NAME = "sharetechmono";

struct Text_Shaping {
    Font default_font;
    hb_buffer_t* buffer = nullptr;  // shared by every shaping call; main thread only
};

extern Text_Shaping text_shaping;

// Reads "fonts/NAME.ttf", "fonts/NAME.json" and the atlas "fonts/NAME.png" (found
// under "textures/") from the package.
Font load_font(std::string_view name, bool* loaded);
// The same from bytes at hand; the TrueType bytes must outlive the font.
Font load_font_from_bytes(std::string_view name, std::string_view truetype, std::string_view atlas_description, bool* loaded);
void free_font(Font* font);

// Start-up: the default font and the shared shaping buffer.
bool startup_text_shaping();

// Shapes UTF-8 text (Latin, left to right, Czech) with the default font into the
// shared buffer, which it returns.
hb_buffer_t* shape_text(std::string_view text);
hb_buffer_t* shape_text_with_font(const Font& font, std::string_view text);

u32 shaped_glyph_count(hb_buffer_t* shaped);
inline u64 shaped_text_buffer_bytes(u32 glyph_count) { return u64(glyph_count) * TEXT_VERTICES_PER_GLYPH * sizeof(Text_Vertex); }

// Writes the glyph quads of shaped text at `font_size` pixels, pen starting at the
// origin, screen y downwards: TEXT_VERTICES_PER_GLYPH vertices per glyph into
// `vertices`, which has room for them. Returns the text's size: the final pen x, and
// the font's descender at that size.
Vector2 write_text_vertices(const Font& font, hb_buffer_t* shaped, f32 font_size, Text_Vertex* vertices);

// The pen's travel over shaped text at `font_size` pixels: the drawn width of one line.
f32 shaped_text_width(const Font& font, hb_buffer_t* shaped, f32 font_size);
