#version 450
#include "common_tone_map.glsl"
layout(push_constant) uniform Line_Color { vec4 color; } line;
layout(location = 0) out vec4 out_color;
void main() { out_color = finished(line.color); }
