#version 450
#include "common_object.glsl"

// Set 0 holds the shadow camera here, not a view camera.
layout(set = 0, binding = 0, row_major) uniform UBO_Shadow {
    mat4 view;
    mat4 projection;
    mat4 view_projection;
    mat4 inverse_view;
    vec4 filter_taps;
} shadow;

layout(location = 0) in vec3 in_position;

void main() { gl_Position = shadow.view_projection * object.model * vec4(in_position, 1.0); }
