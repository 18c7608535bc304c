#version 450
layout(set = 0, binding = 0) uniform sampler linear_sampler;
layout(set = 0, binding = 1) uniform texture2D resolved;

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_color;

// Filmic curve: keeps mid-tones, rolls highlights off instead of clipping them.
vec3 tone_map(vec3 x) {
    const float a = 2.51, b = 0.03, c = 2.43, d = 0.59, e = 0.14;
    return clamp((x * (a * x + b)) / (x * (c * x + d) + e), 0.0, 1.0);
}

void main() {
    vec3 color = texture(sampler2D(resolved, linear_sampler), in_uv).rgb;
    out_color = vec4(tone_map(color), 1.0);
}
