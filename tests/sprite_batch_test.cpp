/*
 * Checks the sprite batch on the CPU side. Each add_sprite appends four corner vertices and six
 * indices. Colour channels are packed through the sRGB-to-linear curve while alpha stays as given.
 * A batch refuses sprites from any atlas other than that of its first sprite until it is cleared.
 * Each test frees its batch with free_sprite_batch at the end.
 */
#include <gtest/gtest.h>

#include "render/sprite_batch.h"
#include "render/srgb.h"
#include "test_support.h"

namespace {
const Generic_Asset ATLAS_A{Asset_Type::Sprite_Atlas, 0, 0};
const Generic_Asset ATLAS_B{Asset_Type::Sprite_Atlas, 1, 0};
// Atlas A, UV origin (0.25, 0.5), UV extent (0.125, 0.25) and a 64 by 64 size; the expected
// corners and UVs below are the origin plus these extents.
const Sprite_Source SPRITE_64{ATLAS_A, {0.25f, 0.5f}, {0.125f, 0.25f}, {64, 64}};
}  // namespace

TEST(Sprite_Batch, QuadCornersUvsAndIndices) {
    Sprite_Batch batch;
    add_sprite(&batch, SPRITE_64, {10, 20}, {1, 1}, {1, 1, 1, 1});
    ASSERT_EQ(batch.vertex_buffer.count, 4);
    // The corners run origin, +y, +x+y, +x: 20+64 gives 84 and 10+64 gives 74. The UVs follow the
    // same order, with 0.25+0.125=0.375 and 0.5+0.25=0.75.
    const Vector2 corners[4] = {{10, 20}, {10, 84}, {74, 84}, {74, 20}};
    const Vector2 uvs[4] = {{0.25f, 0.5f}, {0.25f, 0.75f}, {0.375f, 0.75f}, {0.375f, 0.5f}};
    for (int i = 0; i < 4; i += 1) {
        EXPECT_EQ(batch.vertex_buffer[i].position, corners[i]) << i;
        EXPECT_EQ(batch.vertex_buffer[i].uv, uvs[i]) << i;
    }
    // A second, scaled sprite continues the indices from its first vertex.
    add_sprite(&batch, SPRITE_64, {0, 0}, {0.5f, 2}, {1, 1, 1, 1});
    // Vertex 6 is the third corner of the second sprite: 64*0.5=32 wide and 64*2=128 tall from
    // (0,0).
    EXPECT_EQ(batch.vertex_buffer[6].position, (Vector2{32, 128}));
    const u32 indices[12] = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
    ASSERT_EQ(batch.index_buffer.count, 12);
    for (int i = 0; i < 12; i += 1) EXPECT_EQ(batch.index_buffer[i], indices[i]) << i;
    // Eight vertices in 160 bytes is 20 bytes each; twelve indices in 48 bytes is 4 bytes each.
    EXPECT_EQ(sprite_batch_vertex_bytes(batch), 160u);
    EXPECT_EQ(sprite_batch_index_bytes(batch), 48u);
    free_sprite_batch(&batch);
}

TEST(Sprite_Batch, ColourChannelsAreLinearisedAndAlphaIsNot) {
    struct Case {
        Color color;
        Color_U8 packed;
    };
    // The expected bytes match truncation. 0.5 linearises to about 0.214, and 0.214*255≈54.6 gives
    // 54. Alpha 0.5*255=127.5 gives 127, and 0.04045/12.92*255≈0.8 gives 0.
    const Case cases[] = {
        {{0.5f, 0.5f, 0.5f, 0.5f}, {54, 54, 54, 127}},
        {{1, 0, 0.04045f, 1}, {255, 0, 0, 255}},
        {{2, -1, 0.2f, -0.5f}, {255, 0, 8, 0}},  // out of range clamps instead of wrapping
    };
    for (const Case& c : cases) {
        Color_U8 p = pack_sprite_color(c.color);
        EXPECT_TRUE(p.r == c.packed.r && p.g == c.packed.g && p.b == c.packed.b && p.a == c.packed.a)
            << int(p.r) << " " << int(p.g) << " " << int(p.b) << " " << int(p.a);
    }
    Sprite_Batch batch;
    add_sprite(&batch, SPRITE_64, {0, 0}, {1, 1}, {0.5f, 0.5f, 0.5f, 0.5f});
    for (const Sprite_Vertex& v : batch.vertex_buffer) EXPECT_EQ(v.color.a, 127);
    // The debug lines use the same conversion on whole colours.
    Color linear = srgb_to_linear(Color{0.5f, 0.02f, 1, 0.25f});
    EXPECT_NEAR(linear.r, 0.21404f, 1e-5);
    EXPECT_NEAR(linear.g, 0.02f / 12.92f, 1e-7);
    EXPECT_EQ(linear.b, 1.0f);
    EXPECT_EQ(linear.a, 0.25f);
    free_sprite_batch(&batch);
}

TEST(Sprite_Batch, OneAtlasPerBatch) {
    Log_Recorder log;
    Sprite_Batch batch;
    add_sprite(&batch, SPRITE_64, {10, 20}, {1, 1}, {1, 1, 1, 1});
    Sprite_Source other = SPRITE_64;
    other.atlas = ATLAS_B;
    // A sprite from another atlas is refused whole, so the counts stay at one sprite.
    add_sprite(&batch, other, {0, 0}, {1, 1}, {1, 1, 1, 1});
    EXPECT_EQ(batch.vertex_buffer.count, 4);
    EXPECT_EQ(batch.index_buffer.count, 6);
    EXPECT_EQ(Generic_Asset(batch.atlas), ATLAS_A);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].text,
              "Trying to add sprite to batch that uses different atlas than the batch.\nUse different batch or add the texture into the same atlas.\n");
    EXPECT_EQ(log.messages[0].flags & ERROR, u32(ERROR));

    // A cleared batch takes the atlas of its next first sprite.
    clear_sprite_batch(&batch);
    EXPECT_EQ(batch.vertex_buffer.count, 0);
    add_sprite(&batch, other, {0, 0}, {1, 1}, {1, 1, 1, 1});
    EXPECT_EQ(Generic_Asset(batch.atlas), ATLAS_B);
    // After the clear, indices count from zero again, not from the four vertices the batch held
    // before.
    EXPECT_EQ(batch.index_buffer[0], 0u);
    free_sprite_batch(&batch);
}
