/*
 * Passes values through a knee curve; a colour is clamped per channel first and its alpha is left
 * alone.
 */
#include "render/tone_curve.h"

#include <algorithm>
#include <cmath>

f32 tone_curve(f32 value) {
    constexpr f32 knee = 0.8f;
    if (value <= knee) return std::clamp(value, 0.0f, 1.0f);
    // Example: 1.0 gives 0.8 + 0.2 * (1 - e^-1), about 0.926.
    return std::clamp(knee + (1.0f - knee) * (1.0f - std::exp(-(value - knee) / (1.0f - knee))), 0.0f, 1.0f);
}

Color tone_mapped(Color color) {
    auto channel = [](f32 v) { return tone_curve(std::clamp(v, 0.0f, 1.0f)); };
    return {channel(color.r), channel(color.g), channel(color.b), color.a};
}
