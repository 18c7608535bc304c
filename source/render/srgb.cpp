/*
 * Converts sRGB-encoded channels to linear values with the piecewise sRGB curve, leaving alpha
 * untouched.
 */
#include "render/srgb.h"

#include <cmath>

f32 srgb_to_linear(f32 c) {
    if (c <= 0.04045f) return c / 12.92f;
    return std::pow((c + 0.055f) / 1.055f, 2.4f);
}

Color srgb_to_linear(Color color) {
    return {srgb_to_linear(color.r), srgb_to_linear(color.g), srgb_to_linear(color.b), color.a};
}
