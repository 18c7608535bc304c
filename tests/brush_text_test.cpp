/*
 * Checks the single-line brush text of P(position) N(normal) C(colour) groups: reading fills
 * planes and colours in pairs, writing gives the same text back, reading replaces what the brush
 * held, and cut-off text leaves as many colours as planes.
 */
#include <gtest/gtest.h>

#include "entity/brush.h"

TEST(Brush_Text, OnePlaneReadsAndWritesBack) {
    Brush brush;
    read_brush_text("P(0 0 0) N(0 1 0) C(1 1 1 1)", &brush);
    ASSERT_EQ(brush.planes.count, 1);
    ASSERT_EQ(brush.colors.count, 1);
    EXPECT_EQ(brush.planes[0].normal, (Vector3{0, 1, 0}));
    std::string text;
    write_brush_text(&text, brush);
    EXPECT_EQ(text, "P(0 0 0) N(0 1 0) C(1 1 1 1)");
    brush_free(&brush);
}

TEST(Brush_Text, UnitBoxLineAndReadingEmptiesFirst) {
    Brush brush;
    // Negative zeros are written as -0, so the sign of a zero survives a write.
    array_add(&brush.planes, Plane{{1, 0.5f, 0.5f}, {-1, -0.0f, -0.0f}});
    array_add(&brush.planes, Plane{{0, 0.5f, 0.5f}, {1, -0.0f, -0.0f}});
    array_add(&brush.colors, Color{0.5f, 0.5f, 1, 1});
    array_add(&brush.colors, Color{0.5f, 0.5f, 1, 1});
    std::string text;
    write_brush_text(&text, brush);
    EXPECT_EQ(text, "P(1 0.5 0.5) N(-1 -0 -0) C(0.5 0.5 1 1) P(0 0.5 0.5) N(1 -0 -0) C(0.5 0.5 1 1)");
    // Surrounding spaces and line ends are accepted, and the counts stay 2 rather than 4 because
    // reading empties the brush first.
    read_brush_text(" \r\n" + text + "\n", &brush);
    EXPECT_EQ(brush.planes.count, 2);
    EXPECT_EQ(brush.colors.count, 2);
    read_brush_text("", &brush);
    EXPECT_EQ(brush.planes.count, 0);
    brush_free(&brush);
}

TEST(Brush_Text, MalformedTextNeverBreaksThePlaneColourPairing) {
    const char* cases[] = {"P(", "P(1 2 3) N(", "xx", "P(1 2 3) N(0 1 0) C(1", "P(1 2 3) N(0 1 0) C(1 1 1 1) P(9"};
    for (const char* text : cases) {
        std::string piece = text;
        Brush brush;
        read_brush_text(piece, &brush);
        EXPECT_EQ(brush.planes.count, brush.colors.count) << text;
        brush_free(&brush);
    }
}
