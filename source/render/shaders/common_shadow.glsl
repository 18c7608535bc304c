// The sun's camera, and a filtered look-up of the shadow map. Expects
// `shadow_map` and `linear_sampler` to be declared before it is included.
layout(set = SHADOW_SET, binding = 0, row_major) uniform UBO_Shadow {
    mat4 view;
    mat4 projection;
    mat4 view_projection;
    mat4 inverse_view;
    vec4 filter_taps;  // x: taps on each side of the centre
} shadow;

// Towards the sun: the sun's camera looks down its -Z axis.
vec3 sun_direction() { return normalize(shadow.inverse_view[2].xyz); }

// 1 in full light, 0 in full shadow; (2r + 1)^2 taps soften the edge.
float sun_visibility(vec3 world_position) {
    vec4 projected = shadow.view_projection * vec4(world_position, 1.0);
    vec3 at = projected.xyz / projected.w;
    vec2 uv = at.xy * 0.5 + 0.5;
    if (uv.x < 0.0 || uv.y < 0.0 || uv.x > 1.0 || uv.y > 1.0 || at.z > 1.0) return 1.0;
    // About five centimetres of depth, whatever the depth range is.
    float bias = 0.05 * abs(shadow.projection[2][2]);
    vec2 texel = 1.0 / vec2(textureSize(sampler2D(shadow_map, linear_sampler), 0));
    int r = int(shadow.filter_taps.x);
    float lit = 0.0;
    for (int y = -r; y <= r; y++)
        for (int x = -r; x <= r; x++) {
            float stored = texture(sampler2D(shadow_map, linear_sampler), uv + vec2(x, y) * texel).r;
            lit += at.z - bias > stored ? 0.0 : 1.0;
        }
    float taps = float(2 * r + 1);
    return lit / (taps * taps);
}
