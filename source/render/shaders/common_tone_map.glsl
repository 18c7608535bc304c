// The tone curve of the composition. Values up to the knee pass unchanged (a
// cleared frame shows its clear colour exactly); brighter ones roll off towards 1
// instead of clipping.
vec3 tone_map(vec3 x) {
    const float knee = 0.8;
    // Most pixels lie below the knee: the curve (three exponentials) is worked
    // out only where one of them does not.
    if (all(lessThan(x, vec3(knee)))) return clamp(x, 0.0, 1.0);
    vec3 above = knee + (1.0 - knee) * (1.0 - exp(-(x - knee) / (1.0 - knee)));
    return clamp(mix(x, above, step(knee, x)), 0.0, 1.0);
}

// When the frame is drawn straight into the window's image there is no
// composition pass: each shader that writes the frame applies the curve itself,
// to the colour clamped as an eight-bit target would have stored it.
layout(constant_id = 0) const bool TONE_MAP_HERE = false;

vec4 finished(vec4 color) { return TONE_MAP_HERE ? vec4(tone_map(clamp(color.rgb, 0.0, 1.0)), color.a) : color; }
