#version 450
#include "common_frame.glsl"
#include "common_object.glsl"

layout(push_constant) uniform PUSH_Material { float normal_strength; } material;

layout(location = 0) in vec3 in_position;
layout(location = 1) in float in_uv_x;
layout(location = 2) in vec3 in_normal;
layout(location = 3) in float in_uv_y;
layout(location = 4) in vec4 in_color;

layout(location = 0) out vec3 out_normal;
layout(location = 1) out vec2 out_uv;
layout(location = 2) out vec4 out_color;
layout(location = 3) out vec3 out_world_position;

void main() {
    vec4 world = object.model * vec4(in_position, 1.0);
    out_normal = normalize(mat3(object.model) * in_normal);
    out_uv = vec2(in_uv_x, in_uv_y);
    out_color = in_color * vec4(object.color, 1.0);
    out_world_position = world.xyz;
    gl_Position = camera.view_projection * world;
}
