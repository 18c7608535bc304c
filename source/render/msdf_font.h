#pragma once
// The description of an MSDF font atlas, read from the font's JSON file. Member
// names are the file's keys.
#include <string>
#include <string_view>

#include "core/array.h"
#include "core/types.h"
#include "entity/type_descriptor.h"

struct Bounds {
    f32 left = 0, bottom = 0, right = 0, top = 0;
};

struct Glyph {
    u32 index = 0;
    f32 advance = 0;     // em
    Bounds planeBounds;  // em, from the pen position and baseline; zero for a glyph without a shape
    Bounds atlasBounds;  // atlas pixels
};

struct Atlas {
    std::string type;
    u32 distanceRange = 0;
    f32 size = 0;  // atlas pixels per em
    u32 width = 0;
    u32 height = 0;
    std::string yOrigin;
};

struct Metrics {
    f32 emSize = 0, lineHeight = 0, ascender = 0, descender = 0, underlineY = 0, underlineThickness = 0;
};

struct MSDF_Font {
    Atlas atlas;
    Metrics metrics;
    Array<Glyph> glyphs;  // entry i describes glyph index i
};

extern const Type_Descriptor TYPE_MSDF_Font;

// Reads a JSON atlas description; false when it is not usable (not JSON, or an
// atlas without a size). The font is reset first.
bool read_msdf_font(std::string_view json, MSDF_Font* font);
void free_msdf_font(MSDF_Font* font);
