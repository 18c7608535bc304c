#version 450
#include "common_frame.glsl"

layout(push_constant, row_major) uniform PUSH_Gizmo {
    mat4 transform;
    vec4 color;
} gizmo;

layout(location = 0) in vec3 in_position;

void main() { gl_Position = camera.view_projection * gizmo.transform * vec4(in_position, 1.0); }
