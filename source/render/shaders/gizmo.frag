#version 450
#include "common_tone_map.glsl"
layout(push_constant, row_major) uniform PUSH_Gizmo {
    mat4 transform;
    vec4 color;
} gizmo;

layout(location = 0) out vec4 out_color;
void main() { out_color = finished(gizmo.color); }
