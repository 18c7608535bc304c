#version 450
#include "common_frame.glsl"
#include "common_object.glsl"

layout(location = 0) in vec3 in_position;

void main() { gl_Position = camera.view_projection * object.model * vec4(in_position, 1.0); }
