#version 450
#include "common_tone_map.glsl"
layout(set = 0, binding = 1) uniform sampler linear_sampler;
layout(set = 1, binding = 0) uniform texture2D atlas;

layout(location = 0) in vec2 in_uv;
layout(location = 1) in vec4 in_color;
layout(location = 0) out vec4 out_color;

void main() { out_color = finished(texture(sampler2D(atlas, linear_sampler), in_uv) * in_color); }
