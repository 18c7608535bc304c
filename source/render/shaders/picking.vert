#version 450
#include "common_frame.glsl"

layout(push_constant, row_major) uniform PUSH_Picking {
    mat4 transform;
    uint entity_id_1;
    uint entity_id_2;
} picking;

layout(location = 0) in vec3 in_position;

void main() { gl_Position = camera.view_projection * picking.transform * vec4(in_position, 1.0); }
