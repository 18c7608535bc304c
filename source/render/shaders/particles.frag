#version 450
#include "common_tone_map.glsl"
layout(set = 0, binding = 1) uniform sampler linear_sampler;
layout(set = 2, binding = 0) uniform texture2D particle_texture;

layout(location = 0) in vec2 in_uv;
layout(location = 1) in float in_fade;
layout(location = 0) out vec4 out_color;

void main() {
    vec4 color = texture(sampler2D(particle_texture, linear_sampler), in_uv);
    out_color = finished(vec4(color.rgb, color.a * in_fade));
}
