/*
 * Tests the core helpers: format_float's fixed notation, including a check against snprintf over
 * random bit patterns, and the %-placeholder format. It also covers the spring's approach to a
 * target, the uniform random range, the matrix inverse and quaternion rotation, and the assertion
 * handler's output and exit code.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/assert.h"
#include "core/math.h"
#include "core/random.h"
#include "core/spring.h"
#include "core/strings.h"

TEST(Float_Notation, FixedPointWithTrailingZerosRemoved) {
    struct Case { f64 value; const char* text; };
    // Six decimals are kept, then trailing zeros and a bare point are dropped. So -8.1930031
    // becomes -8.193003, 0.0000231 becomes 0.000023, and negative zero keeps its sign.
    const Case cases[] = {
        {0.5, "0.5"}, {10, "10"}, {-8.1930031, "-8.193003"}, {0.0000231, "0.000023"}, {-0.0, "-0"},
        {0, "0"}, {1e7, "10000000"}, {f64(f32(0.1f)), "0.1"}, {-1.5, "-1.5"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_float(c.value), c.text) << c.value;
}

// The fast path for single-precision values must agree with the C library's
// rounding everywhere, ties and tiny values included.
TEST(Float_Notation, AgreesWithPrintfForSinglePrecisionValues) {
    // Zeros are stripped only after a point, so 10.000000 becomes 10 and not 1.
    auto reference = [](f64 v) {
        char buffer[512];
        int n = std::snprintf(buffer, sizeof buffer, "%.6f", v);
        std::string text(buffer, size_t(n));
        if (text.find('.') != std::string::npos) {
            while (text.back() == '0') text.pop_back();
            if (text.back() == '.') text.pop_back();
        }
        return text;
    };
    Random_State random;
    random_seed(&random, 99);
    for (int i = 0; i < 200000; i += 1) {
        // Random 32-bit patterns read as floats cover every exponent. NaN and infinity are skipped
        // because only finite values are compared.
        u32 bits = random_next(&random);
        f32 v;
        std::memcpy(&v, &bits, 4);
        if (!std::isfinite(v)) continue;
        ASSERT_EQ(format_float(v), reference(v)) << bits;
        f32 small = f32(i % 20001) / 4096.0f - 2.4f;  // many exact ties at the 7th decimal
        ASSERT_EQ(format_float(small), reference(small)) << small;
    }
    // These hand-picked values cover halfway cases beyond the sixth decimal, the smallest
    // subnormal, both sides of 2^32, a value far above it, and a sum that is not exact in binary.
    for (f64 v : {0.0000005, 0.0000015, 2.5e-7, 1e-45, 4294967295.0, 4294967296.0, 1e20, 0.1 + 0.2})
        EXPECT_EQ(format_float(v), reference(v)) << v;
}

TEST(Format, PlaceholdersTakeArgumentsInOrder) {
    EXPECT_EQ(format("%|%\n", 7, 2u), "7|2\n");
    EXPECT_EQ(format("level saved, took %ms", 4.2), "level saved, took 4.2ms");
    // A placeholder with no argument left is written as a literal %.
    EXPECT_EQ(format("% and %", "a"), "a and %");
    // A bool is written as true, not as 1.
    EXPECT_EQ(format("%: %", std::string("x"), true), "x: true");
}

TEST(Spring, SettlesOnTargetWithoutOvershoot) {
    f32 value = 0, velocity = 0;
    f32 highest = 0;
    for (int i = 0; i < 200; i += 1) {
        // This takes 200 steps of 1/60 s towards 1. The highest value seen is kept so that any
        // overshoot past 1 shows up.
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
    // A range whose two bounds are equal returns exactly that bound.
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
    // The pattern expects file:line:0 before the message and at least one character of stack trace
    // after it. Without a message the text is "Assertion failed!" followed by the trace.
    EXPECT_EXIT(qm_assert(1 + 1 == 3, "numbers broke"), testing::ExitedWithCode(1),
                "core_test.cpp:[0-9]+:0: Assertion failed: numbers broke\nStack trace:\n.+");
    EXPECT_EXIT(qm_assert(false), testing::ExitedWithCode(1), "Assertion failed!\nStack trace:\n");
}
