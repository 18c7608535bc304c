#version 450
#include "common_tone_map.glsl"
layout(set = 0, binding = 1) uniform sampler linear_sampler;
layout(set = 2, binding = 0) uniform texture2D base_color_texture;
layout(set = 3, binding = 0) uniform texture2D normal_texture;
layout(set = 4, binding = 0) uniform texture2D shadow_map;
#define SHADOW_SET 5
#include "common_shadow.glsl"

layout(push_constant) uniform PUSH_Material { float normal_strength; } material;

layout(location = 0) in vec3 in_normal;
layout(location = 1) in vec2 in_uv;
layout(location = 2) in vec4 in_color;
layout(location = 3) in vec3 in_world_position;

layout(location = 0) out vec4 out_color;

void main() {
    vec4 base = texture(sampler2D(base_color_texture, linear_sampler), in_uv) * in_color;
    // The normal map bends the surface normal by the material's strength.
    vec3 bump = texture(sampler2D(normal_texture, linear_sampler), in_uv).xyz * 2.0 - 1.0;
    vec3 normal = normalize(normalize(in_normal) + vec3(bump.x, 0.0, bump.y) * material.normal_strength);
    float diffuse = max(dot(normal, sun_direction()), 0.0) * sun_visibility(in_world_position);
    vec3 sky = vec3(0.42, 0.46, 0.55);
    vec3 sun = vec3(1.0, 0.97, 0.9);
    out_color = finished(vec4(base.rgb * (sky + sun * diffuse), base.a));
}
