/*
 * Converts a brush's planes and per-plane colours to and from a flat text form, writing each plane
 * as P(x y z) N(x y z) C(r g b a) with single spaces between planes. Reading clears the brush
 * first and rebuilds both arrays together, one plane and one colour for each group found.
 */
#include "core/strings.h"
#include "core/text_scan.h"
#include "entity/brush.h"

namespace {

void append_vector(std::string* out, const f32* components, int count) {
    for (int i = 0; i < count; i += 1) {
        if (i) out->push_back(' ');
        append_float(out, components[i]);
    }
}

// A component that fails to scan is stored as 0 and the loop still goes on to the next one, so a
// bad number does not end the read.
void scan_floats(Text_Cursor* cursor, f32* components, int count) {
    for (int i = 0; i < count; i += 1) {
        f64 value = 0;
        components[i] = scan_f64(cursor, &value) ? f32(value) : 0.0f;
    }
}

}  // namespace

void write_brush_text(std::string* builder, const Brush& brush) {
    for (s64 i = 0; i < brush.planes.count; i += 1) {
        if (i) builder->push_back(' ');
        const Plane& plane = brush.planes[i];
        // A plane past the end of colors gets a default Color, so every plane written still has
        // its C(...) group.
        Color color = i < brush.colors.count ? brush.colors[i] : Color{};
        builder->append("P(");
        append_vector(builder, &plane.position.x, 3);
        builder->append(") N(");
        append_vector(builder, &plane.normal.x, 3);
        builder->append(") C(");
        append_vector(builder, &color.r, 4);
        builder->append(")");
    }
}

void read_brush_text(std::string_view text, Brush* brush) {
    // Both counts are reset before parsing, so the text replaces the brush's planes rather than
    // adding to them.
    brush->planes.count = 0;
    brush->colors.count = 0;
    Text_Cursor cursor(text);
    while (true) {
        while (!cursor.done() && (*cursor.at == ' ' || *cursor.at == '\t' || *cursor.at == '\r' || *cursor.at == '\n')) cursor.at += 1;
        if (cursor.done()) break;
        // Separators are stepped over by count; a plane counts only when the text
        // reached its colour.
        Plane plane;
        Color color;
        // The step counts 2 and 4 are the lengths of "P(" and of ") N(" and ") C(" as
        // write_brush_text emits them.
        if (!scan_step(&cursor, 2)) break;
        scan_floats(&cursor, &plane.position.x, 3);
        if (!scan_step(&cursor, 4)) break;
        scan_floats(&cursor, &plane.normal.x, 3);
        if (!scan_step(&cursor, 4)) break;
        scan_floats(&cursor, &color.r, 4);
        // The step over the closing ")" is not checked, so a plane whose text ends right after its
        // colour values still counts.
        scan_step(&cursor, 1);
        // planes and colors are appended together, so after a read both arrays have the same
        // count.
        array_add(&brush->planes, plane);
        array_add(&brush->colors, color);
    }
}
