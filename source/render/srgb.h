#pragma once
// The sRGB transfer function: colours picked by eye are sRGB, the render targets
// blend in linear space.
#include "core/math.h"

f32 srgb_to_linear(f32 c);
// Red, green and blue converted; alpha unchanged.
Color srgb_to_linear(Color color);
