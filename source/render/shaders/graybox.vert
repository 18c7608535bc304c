#version 450
#include "common_frame.glsl"
#include "common_object.glsl"

layout(set = 4, binding = 0, row_major) uniform UBO_Shadow {
    mat4 view;
    mat4 projection;
    mat4 view_projection;
    mat4 inverse_view;
} shadow;

layout(location = 0) in vec3 in_position;
layout(location = 1) in vec3 in_normal;
layout(location = 2) in vec4 in_color;

layout(location = 0) out vec3 out_world_position;
layout(location = 1) out vec3 out_normal;
layout(location = 2) out vec4 out_color;
layout(location = 3) out vec4 out_shadow_position;

void main() {
    vec4 world = object.model * vec4(in_position, 1.0);
    out_world_position = world.xyz;
    out_normal = normalize(mat3(object.model) * in_normal);
    out_color = in_color;
    out_shadow_position = shadow.view_projection * world;
    gl_Position = camera.view_projection * world;
}
