#pragma once
// The composition's tone curve on the CPU, for colours that reach the frame
// without a shader: the clear colour of a frame drawn straight into the window.
#include "core/math.h"

// Up to 0.8 unchanged, above it rolled off towards 1; the result is in 0..1.
f32 tone_curve(f32 value);
// The colour as the composition would show it from an eight-bit target: clamped,
// then the curve on red, green and blue; alpha kept.
Color tone_mapped(Color color);
