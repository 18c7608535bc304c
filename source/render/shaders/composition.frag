#version 450
#include "common_tone_map.glsl"
layout(set = 0, binding = 0) uniform sampler linear_sampler;
layout(set = 0, binding = 1) uniform texture2D resolved;

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_color;

void main() {
    // The scene target has the window's size: one texel per pixel, no filtering.
    ivec2 size = textureSize(sampler2D(resolved, linear_sampler), 0);
    vec3 color = texelFetch(sampler2D(resolved, linear_sampler), ivec2(in_uv * vec2(size)), 0).rgb;
    out_color = vec4(tone_map(color), 1.0);
}
