#version 450
#include "common_frame.glsl"
#include "common_object.glsl"

layout(location = 0) in vec3 in_position;
layout(location = 1) in vec3 in_normal;
layout(location = 2) in vec4 in_color;

layout(location = 0) out vec3 out_world_position;
layout(location = 1) out vec3 out_normal;
layout(location = 2) out vec4 out_color;

void main() {
    vec4 world = object.model * vec4(in_position, 1.0);
    out_world_position = world.xyz;
    // Brush planes face into the solid; light needs the outward side.
    out_normal = -normalize(mat3(object.model) * in_normal);
    out_color = in_color;
    gl_Position = camera.view_projection * world;
}
