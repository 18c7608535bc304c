#version 450
#include "common_tone_map.glsl"
layout(set = 0, binding = 1) uniform sampler linear_sampler;
layout(set = 1, binding = 0) uniform texture2D msdf_atlas;

layout(push_constant) uniform PUSH_Font_Fragment {
    layout(offset = 32) vec4 color;
    float px_range;
} text;

layout(location = 0) in vec2 in_texcoord;
layout(location = 0) out vec4 out_color;

float median(vec3 v) { return max(min(v.r, v.g), min(max(v.r, v.g), v.b)); }

void main() {
    vec3 msd = texture(sampler2D(msdf_atlas, linear_sampler), in_texcoord).rgb;
    vec2 unit_range = vec2(text.px_range) / vec2(textureSize(sampler2D(msdf_atlas, linear_sampler), 0));
    vec2 screen_texel = vec2(1.0) / fwidth(in_texcoord);
    float screen_range = max(0.5 * dot(unit_range, screen_texel), 1.0);
    float opacity = clamp(screen_range * (median(msd) - 0.5) + 0.5, 0.0, 1.0);
    out_color = finished(vec4(text.color.rgb, text.color.a * opacity));
}
