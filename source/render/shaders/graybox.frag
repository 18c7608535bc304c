#version 450
#include "common_tone_map.glsl"
layout(set = 0, binding = 1) uniform sampler linear_sampler;
layout(set = 2, binding = 0) uniform texture2D blockout_texture;
layout(set = 3, binding = 0) uniform texture2D shadow_map;
#define SHADOW_SET 4
#include "common_shadow.glsl"

layout(location = 0) in vec3 in_world_position;
layout(location = 1) in vec3 in_normal;
layout(location = 2) in vec4 in_color;

layout(location = 0) out vec4 out_color;

void main() {
    // The unit grid in world space, projected along the face's main axis: one
    // texture repeat is one world unit, so brushes read as unit blocks.
    vec3 n = abs(in_normal);
    vec3 p = in_world_position;
    vec2 uv = n.x > n.y && n.x > n.z ? p.zy : (n.y > n.z ? p.xz : p.xy);
    vec3 base = texture(sampler2D(blockout_texture, linear_sampler), uv).rgb * in_color.rgb;
    float diffuse = max(dot(normalize(in_normal), sun_direction()), 0.0) * sun_visibility(in_world_position);
    vec3 sky = vec3(0.42, 0.46, 0.55);
    vec3 sun = vec3(1.0, 0.97, 0.9);
    out_color = finished(vec4(base * (sky + sun * diffuse), 1.0));
}
