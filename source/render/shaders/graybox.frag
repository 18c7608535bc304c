#version 450
layout(set = 0, binding = 1) uniform sampler linear_sampler;
layout(set = 2, binding = 0) uniform texture2D blockout_texture;
layout(set = 3, binding = 0) uniform texture2D shadow_map;

layout(location = 0) in vec3 in_world_position;
layout(location = 1) in vec3 in_normal;
layout(location = 2) in vec4 in_color;
layout(location = 3) in vec4 in_shadow_position;

layout(location = 0) out vec4 out_color;

void main() {
    // World-space projection of the unit blockout texture onto the face's main plane.
    vec3 n = abs(in_normal);
    vec2 uv = n.x > n.y && n.x > n.z ? in_world_position.zy : (n.y > n.z ? in_world_position.xz : in_world_position.xy);
    vec3 base = texture(sampler2D(blockout_texture, linear_sampler), uv).rgb * in_color.rgb;
    vec3 shadow_uv = in_shadow_position.xyz / in_shadow_position.w;
    float stored = texture(sampler2D(shadow_map, linear_sampler), shadow_uv.xy * 0.5 + 0.5).r;
    float lit = shadow_uv.z - 0.002 > stored ? 0.3 : 1.0;
    float diffuse = max(dot(normalize(in_normal), normalize(vec3(1.0, 1.0, 1.0))), 0.0) * lit;
    out_color = vec4(base * (0.35 + 0.65 * diffuse), 1.0);
}
