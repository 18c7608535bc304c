#version 450
layout(set = 0, binding = 0) uniform sampler linear_sampler;
layout(set = 0, binding = 1) uniform texture2D resolved;

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_color;

// Values up to the knee pass unchanged (a cleared frame shows its clear colour
// exactly); brighter ones roll off towards 1 instead of clipping.
vec3 tone_map(vec3 x) {
    const float knee = 0.8;
    // Most pixels lie below the knee: the curve (three exponentials) is worked
    // out only where one of them does not.
    if (all(lessThan(x, vec3(knee)))) return clamp(x, 0.0, 1.0);
    vec3 above = knee + (1.0 - knee) * (1.0 - exp(-(x - knee) / (1.0 - knee)));
    return clamp(mix(x, above, step(knee, x)), 0.0, 1.0);
}

void main() {
    // The scene target has the window's size: one texel per pixel, no filtering.
    ivec2 size = textureSize(sampler2D(resolved, linear_sampler), 0);
    vec3 color = texelFetch(sampler2D(resolved, linear_sampler), ivec2(in_uv * vec2(size)), 0).rgb;
    out_color = vec4(tone_map(color), 1.0);
}
