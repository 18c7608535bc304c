/*
 * Checks font loading and text vertex building: the packaged description of a face, glyph and
 * vertex counts for shaped text, exact quad corners against a hand-written description, and the
 * load failing on broken descriptions. `packed` fetches packaged files, `Loaded_Font` loads and
 * frees the packaged font, and `glyph_of` maps a character to a glyph index through HarfBuzz.
 * `build` follows the required order of calls: shape the text, size the vertex array from the
 * shaped glyph count, then write the vertices.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/package.h"
#include "render/font.h"
#include "test_support.h"

namespace {

// A missing file is a non-fatal failure that names the file, and the bytes are returned either
// way.
std::string_view packed(std::string_view name) {
    bool found = false;
    std::string_view bytes = find_packed_file(name, &found);
    EXPECT_TRUE(found) << name;
    return bytes;
}

struct Loaded_Font {
    Font font;
    bool loaded = false;
    // Each test gets its own load, and the destructor frees the font when the test ends.
    Loaded_Font() { font = load_font("sharetechmono", &loaded); }
    ~Loaded_Font() { free_font(&font); }
};

std::vector<Text_Vertex> build(const Font& font, std::string_view text, f32 size, Vector2* text_size) {
    hb_buffer_t* shaped = shape_text_with_font(font, text);
    // The array must hold `TEXT_VERTICES_PER_GLYPH` vertices per shaped glyph before
    // `write_text_vertices` fills it through a raw pointer.
    std::vector<Text_Vertex> vertices(shaped_glyph_count(shaped) * TEXT_VERTICES_PER_GLYPH);
    *text_size = write_text_vertices(font, shaped, size, vertices.data());
    return vertices;
}

u32 glyph_of(const Font& font, char c) {
    hb_codepoint_t glyph = 0;
    // The call's result is ignored, and `glyph` starts at 0 so the return value is always
    // initialised.
    hb_font_get_nominal_glyph(font.font, hb_codepoint_t(c), &glyph);
    return glyph;
}

}  // namespace

TEST(Font, PackedDescriptionCoversEveryGlyphOfTheFace) {
    packed("fonts/sharetechmono.json");  // the package lists its files when first opened
    Log_Recorder log;
    Loaded_Font f;
    ASSERT_TRUE(f.loaded) << log.all();
    const MSDF_Font& msdf = f.font.msdf_font;
    EXPECT_EQ(msdf.atlas.type, "mtsdf");
    EXPECT_EQ(msdf.atlas.distanceRange, 2u);
    EXPECT_EQ(msdf.atlas.size, 32.0f);
    EXPECT_EQ(msdf.atlas.yOrigin, "bottom");
    EXPECT_LT(msdf.metrics.descender, 0.0f);
    // Together with the index check below, this means glyph ids can index `msdf.glyphs` directly,
    // as the check on 'A' does.
    ASSERT_EQ(u64(msdf.glyphs.count), u64(hb_face_get_glyph_count(f.font.fontface)));
    for (s64 i = 0; i < msdf.glyphs.count; i += 1) {
        const Glyph& g = msdf.glyphs[i];
        ASSERT_EQ(g.index, u64(i));
        EXPECT_LE(g.atlasBounds.right, f32(msdf.atlas.width));
        EXPECT_LE(g.atlasBounds.top, f32(msdf.atlas.height));
    }
    EXPECT_GT(msdf.glyphs[glyph_of(f.font, 'A')].planeBounds.top, 0.5f);
    // Without a device here the atlas image cannot be made; nothing else is reported.
    for (const Logged_Message& m : log.messages) EXPECT_EQ(m.text, "could not create texture") << log.all();
}

TEST(Font, GlyphCountsSizesAndTheSpace) {
    Loaded_Font f;
    ASSERT_TRUE(f.loaded);
    Vector2 size;
    // Empty text yields no vertices and a width of zero.
    EXPECT_TRUE(build(f.font, "", 18, &size).empty());
    EXPECT_EQ(size.x, 0.0f);

    std::string_view line = "Frame:  16.6ms žluťoučký kůň";
    hb_buffer_t* shaped = shape_text_with_font(f.font, line);
    u32 n = shaped_glyph_count(shaped);
    EXPECT_EQ(n, 28u);  // one glyph per character, the Czech letters included
    // The byte size is 96 per glyph, while six vertices per glyph are built, so 28 glyphs give 168
    // vertices.
    EXPECT_EQ(shaped_text_buffer_bytes(n), 96u * n);
    EXPECT_EQ(build(f.font, line, 18, &size).size(), 6u * n);
    // The returned height is 18 times the negative descender, so it measures down to the descender
    // line.
    EXPECT_NEAR(size.y, 18 * f.font.msdf_font.metrics.descender, 1e-4);

    // A space moves the pen by its advance and draws nothing.
    auto space = build(f.font, " ", 18, &size);
    // A space still gets its six vertices.
    ASSERT_EQ(space.size(), 6u);
    EXPECT_NEAR(size.x, f.font.msdf_font.glyphs[glyph_of(f.font, ' ')].advance * 18, 1e-3);
    EXPECT_GT(size.x, 0.0f);
    // All six corners coincide, so the quad has no area.
    for (const Text_Vertex& v : space) {
        EXPECT_EQ(v.position.x, space[0].position.x);
        EXPECT_EQ(v.position.y, space[0].position.y);
    }
}

TEST(Font, QuadsFollowPenBoundsAndAtlas) {
    // Every glyph up to 'A' gets the same bounds in a 100 × 50 atlas; later glyphs are
    // not described and must draw nothing while still advancing.
    Loaded_Font packaged;
    ASSERT_TRUE(packaged.loaded);
    u32 a = glyph_of(packaged.font, 'A');
    // The hand-written description covers glyphs 0 through 'A', so any glyph past 'A' has no
    // entry.
    std::string json = R"({"atlas": {"type": "mtsdf", "distanceRange": 2, "size": 32, "width": 100, "height": 50, "yOrigin": "bottom"},
                          "metrics": {"emSize": 1, "descender": -0.25}, "glyphs": [)";
    for (u32 i = 0; i <= a; i += 1) {
        if (i) json += ",";
        json += R"({"index": )" + std::to_string(i) +
                R"(, "advance": 0.5, "planeBounds": {"left": 0.1, "bottom": -0.2, "right": 0.6, "top": 0.8},
                   "atlasBounds": {"left": 10, "bottom": 5, "right": 30, "top": 45}})";
    }
    json += "]}";
    bool loaded = false;
    // The packaged face is used with the hand-made description.
    Font font = load_font_from_bytes("test", packed("fonts/sharetechmono.ttf"), json, &loaded);
    ASSERT_TRUE(loaded);
    // 'Z' must fall after 'A' to be one of the glyphs without an entry.
    ASSERT_GT(glyph_of(font, 'Z'), a);

    Vector2 size;
    auto v = build(font, "AAZ", 20, &size);
    // Three glyphs at six vertices each give 18.
    ASSERT_EQ(v.size(), 18u);
    hb_position_t advance_units = hb_font_get_glyph_h_advance(font.font, a);
    // The pen moves by the face's own advance in font units divided by units per em, not by the
    // description's 0.5.
    f32 pen = f32(advance_units) / f32(hb_face_get_upem(font.fontface)) * 20;
    // Second glyph: left = pen + 0.1 × 20, right = left + 0.5 × 20, bottom = 0.2 × 20, top = bottom − 1.0 × 20.
    const Text_Vertex expected[6] = {{{pen + 12, -16}, {0.3f, 0.1f}}, {{pen + 2, -16}, {0.1f, 0.1f}}, {{pen + 2, 4}, {0.1f, 0.9f}},
                                     {{pen + 2, 4}, {0.1f, 0.9f}},    {{pen + 12, 4}, {0.3f, 0.9f}},  {{pen + 12, -16}, {0.3f, 0.1f}}};
    // Texcoords are atlas bounds over atlas size: 10/100 = 0.1, 30/100 = 0.3, 5/50 = 0.1 and 45/50
    // = 0.9. The y values are plane bounds negated and scaled by 20: top 0.8 gives −16 and bottom
    // −0.2 gives 4. The six vertices form two triangles.
    for (int i = 0; i < 6; i += 1) {
        EXPECT_NEAR(v[6 + i].position.x, expected[i].position.x, 1e-4) << i;
        EXPECT_NEAR(v[6 + i].position.y, expected[i].position.y, 1e-4) << i;
        EXPECT_NEAR(v[6 + i].texcoord.x, expected[i].texcoord.x, 1e-6) << i;
        EXPECT_NEAR(v[6 + i].texcoord.y, expected[i].texcoord.y, 1e-6) << i;
    }
    for (int i = 12; i < 18; i += 1) EXPECT_EQ(v[i].position.x, v[12].position.x);  // undescribed 'Z'
    // 'Z' draws nothing but still advances, so the width exceeds two pen steps.
    EXPECT_GT(size.x, 2 * pen);
    // −5 is 20 times the described descender of −0.25.
    EXPECT_EQ(size.y, -5.0f);
    free_font(&font);
}

TEST(Font, MalformedDescriptionFailsTheLoad) {
    // The cases are empty text, cut-off JSON, an array, a zero-sized atlas with no glyphs, and
    // trailing text after the object.
    const char* descriptions[] = {"", "{\"atlas\": ", "[]", "{\"atlas\": {\"width\": 0, \"height\": 0}, \"glyphs\": []}",
                                  "{\"atlas\": {\"width\": 8, \"height\": 8}} trailing"};
    for (const char* description : descriptions) {
        Log_Recorder log;
        // `loaded` starts true so the test can see the load clear it.
        bool loaded = true;
        Font font = load_font_from_bytes("broken", packed("fonts/sharetechmono.ttf"), description, &loaded);
        EXPECT_FALSE(loaded) << description;
        EXPECT_EQ(font.font, nullptr);
        EXPECT_TRUE(log.contains("Could not load MSDF atlas description file.\n")) << description << "\n" << log.all();
    }
    Log_Recorder log;
    bool loaded = true;
    // A font that does not exist fails with the same description message.
    load_font("no-such-font", &loaded);
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(log.contains("Could not load MSDF atlas description file.\n"));
}
