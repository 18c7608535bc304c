/*
 * Describes the layout of the font structs to the JSON record reader, so that it fills an
 * MSDF_Font straight from the atlas file's keys. The descriptors nest the way the structs do:
 * Bounds inside Glyph, Glyph inside an array, and Atlas, Metrics and the glyph array inside the
 * font. constinit makes each one constant-initialized, so they are ready before any dynamic
 * initializer runs.
 */
#include "render/msdf_font.h"

#include "entity/descriptor_macros.h"
#include "entity/json_records.h"

namespace {
constexpr Type_Member bounds_members[] = {
    QM_MEMBER(Bounds, left, TYPE_f32), QM_MEMBER(Bounds, bottom, TYPE_f32), QM_MEMBER(Bounds, right, TYPE_f32), QM_MEMBER(Bounds, top, TYPE_f32)};
constinit const Type_Descriptor TYPE_Bounds = QM_STRUCT_DESCRIPTOR(Bounds, bounds_members);

constexpr Type_Member glyph_members[] = {
    QM_MEMBER(Glyph, index, TYPE_u32), QM_MEMBER(Glyph, advance, TYPE_f32), QM_MEMBER(Glyph, planeBounds, TYPE_Bounds),
    QM_MEMBER(Glyph, atlasBounds, TYPE_Bounds)};
constinit const Type_Descriptor TYPE_Glyph = QM_STRUCT_DESCRIPTOR(Glyph, glyph_members);
// An array descriptor whose elements are Glyph records; its size is that of the Array header, not
// of the glyphs.
constinit const Type_Descriptor TYPE_Array_Glyph{.name = "[..] Glyph", .kind = Type_Kind::Array, .size = sizeof(Array<Glyph>), .target = &TYPE_Glyph};

constexpr Type_Member atlas_members[] = {
    QM_MEMBER(Atlas, type, TYPE_string), QM_MEMBER(Atlas, distanceRange, TYPE_u32), QM_MEMBER(Atlas, size, TYPE_f32),
    QM_MEMBER(Atlas, width, TYPE_u32),   QM_MEMBER(Atlas, height, TYPE_u32),        QM_MEMBER(Atlas, yOrigin, TYPE_string)};
constinit const Type_Descriptor TYPE_Atlas = QM_STRUCT_DESCRIPTOR(Atlas, atlas_members);

constexpr Type_Member metrics_members[] = {
    QM_MEMBER(Metrics, emSize, TYPE_f32),     QM_MEMBER(Metrics, lineHeight, TYPE_f32), QM_MEMBER(Metrics, ascender, TYPE_f32),
    QM_MEMBER(Metrics, descender, TYPE_f32), QM_MEMBER(Metrics, underlineY, TYPE_f32), QM_MEMBER(Metrics, underlineThickness, TYPE_f32)};
constinit const Type_Descriptor TYPE_Metrics = QM_STRUCT_DESCRIPTOR(Metrics, metrics_members);

constexpr Type_Member msdf_font_members[] = {
    QM_MEMBER(MSDF_Font, atlas, TYPE_Atlas), QM_MEMBER(MSDF_Font, metrics, TYPE_Metrics), QM_MEMBER(MSDF_Font, glyphs, TYPE_Array_Glyph)};
}  // namespace

constinit const Type_Descriptor TYPE_MSDF_Font = QM_STRUCT_DESCRIPTOR(MSDF_Font, msdf_font_members);

bool read_msdf_font(std::string_view json, MSDF_Font* font) {
    // Releases any glyphs left from a previous read before the reader fills the record.
    free_msdf_font(font);
    // Texture coordinates divide by the atlas size, so an atlas without one is unusable.
    if (!read_json_record(json, &TYPE_MSDF_Font, font) || font->atlas.width == 0 || font->atlas.height == 0) {
        // A failed or partly read record is cleared, so the caller never keeps half a font.
        free_msdf_font(font);
        return false;
    }
    return true;
}

void free_msdf_font(MSDF_Font* font) {
    // array_free releases the glyph storage; the assignment after it resets every other field to
    // its default.
    array_free(&font->glyphs);
    *font = {};
}
