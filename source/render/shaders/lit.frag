#version 450
layout(set = 0, binding = 1) uniform sampler linear_sampler;
layout(set = 2, binding = 0) uniform texture2D base_color_texture;
layout(set = 3, binding = 0) uniform texture2D normal_texture;
layout(set = 4, binding = 0) uniform texture2D shadow_map;

layout(push_constant) uniform PUSH_Material { float normal_strength; } material;

layout(location = 0) in vec3 in_normal;
layout(location = 1) in vec2 in_uv;
layout(location = 2) in vec4 in_color;
layout(location = 3) in vec4 in_shadow_position;

layout(location = 0) out vec4 out_color;

void main() {
    vec4 base = texture(sampler2D(base_color_texture, linear_sampler), in_uv) * in_color;
    vec3 bump = texture(sampler2D(normal_texture, linear_sampler), in_uv).xyz * 2.0 - 1.0;
    vec3 normal = normalize(in_normal + bump * material.normal_strength);
    // Simple sun light with a hard shadow-map test; the final model comes with the frame renderer.
    vec3 shadow_uv = in_shadow_position.xyz / in_shadow_position.w;
    float stored = texture(sampler2D(shadow_map, linear_sampler), shadow_uv.xy * 0.5 + 0.5).r;
    float lit = shadow_uv.z - 0.002 > stored ? 0.3 : 1.0;
    vec3 sun = normalize(vec3(1.0, 1.0, 1.0));
    float diffuse = max(dot(normal, sun), 0.0) * lit;
    out_color = vec4(base.rgb * (0.35 + 0.65 * diffuse), base.a);
}
