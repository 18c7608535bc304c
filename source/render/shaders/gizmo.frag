#version 450
layout(push_constant, row_major) uniform PUSH_Gizmo {
    mat4 transform;
    vec4 color;
} gizmo;

layout(location = 0) out vec4 out_color;
void main() { out_color = gizmo.color; }
