#version 450
#include "common_tone_map.glsl"
layout(location = 0) in vec4 in_color;
layout(location = 0) out vec4 out_color;
void main() { out_color = finished(in_color); }
