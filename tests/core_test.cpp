#include <gtest/gtest.h>

#include <cmath>

#include "core/assert.h"
#include "core/math.h"
#include "core/random.h"
#include "core/spring.h"
#include "core/strings.h"

TEST(Float_Notation, FixedPointWithTrailingZerosRemoved) {
    struct Case { f64 value; const char* text; };
    const Case cases[] = {
        {0.5, "0.5"}, {10, "10"}, {-8.1930031, "-8.193003"}, {0.0000231, "0.000023"}, {-0.0, "-0"},
        {0, "0"}, {1e7, "10000000"}, {f64(f32(0.1f)), "0.1"}, {-1.5, "-1.5"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_float(c.value), c.text) << c.value;
}

TEST(Format, PlaceholdersTakeArgumentsInOrder) {
    EXPECT_EQ(format("%|%\n", 7, 2u), "7|2\n");
    EXPECT_EQ(format("level saved, took %ms", 4.2), "level saved, took 4.2ms");
    EXPECT_EQ(format("% and %", "a"), "a and %");
    EXPECT_EQ(format("%: %", std::string("x"), true), "x: true");
}

TEST(Spring, SettlesOnTargetWithoutOvershoot) {
    f32 value = 0, velocity = 0;
    f32 highest = 0;
    for (int i = 0; i < 200; i += 1) {
        spring_update(&value, &velocity, 1.0f, 20.0f, 1.0f / 60.0f);
        highest = std::fmax(highest, value);
    }
    EXPECT_NEAR(value, 1.0f, 1e-4f);
    EXPECT_LE(highest, 1.0f + 1e-4f);
}

TEST(Random, UniformStaysInsideClosedRange) {
    Random_State random;
    random_seed(&random, 1234);
    for (int i = 0; i < 10000; i += 1) {
        f32 v = random_uniform(&random, -0.4f, 0.4f);
        ASSERT_GE(v, -0.4f);
        ASSERT_LE(v, 0.4f);
    }
    EXPECT_EQ(random_uniform(&random, 2.0f, 2.0f), 2.0f);
}

TEST(Matrix, InverseUndoesTranslationAndRotation) {
    Matrix4 m = matrix_translation({1, 2, 3}) * matrix_rotation(quaternion_from_axis_angle({0, 1, 0}, 90));
    Vector3 p{0.5f, -2, 4};
    Vector3 back = transform_point(matrix_inverse(m), transform_point(m, p));
    EXPECT_NEAR(back.x, p.x, 1e-5f);
    EXPECT_NEAR(back.y, p.y, 1e-5f);
    EXPECT_NEAR(back.z, p.z, 1e-5f);
    // Yaw of 90 degrees about +Y turns +Z towards +X.
    Vector3 turned = rotate(quaternion_from_axis_angle({0, 1, 0}, 90), {0, 0, 1});
    EXPECT_NEAR(turned.x, 1, 1e-6f);
    EXPECT_NEAR(turned.z, 0, 1e-6f);
}

TEST(Assertion_Handler, PrintsCallSiteMessageAndStackThenExitsWithOne) {
    EXPECT_EXIT(qm_assert(1 + 1 == 3, "numbers broke"), testing::ExitedWithCode(1),
                "core_test.cpp:[0-9]+:[0-9]+: Assertion failed: numbers broke\nStack trace:\n.+");
    EXPECT_EXIT(qm_assert(false), testing::ExitedWithCode(1), "Assertion failed!\nStack trace:\n");
}
