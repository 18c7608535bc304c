#version 450
// The 3-D scene drawn at a fraction of the window's size, stretched over the
// window with linear filtering; text and sprites are drawn over it at full size.
layout(set = 0, binding = 0) uniform sampler linear_sampler;
layout(set = 0, binding = 1) uniform texture2D scene;

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_color;

void main() {
    // Kept half a texel inside the edges: the sampler repeats, and the far edge
    // must not bleed in.
    vec2 half_texel = 0.5 / vec2(textureSize(sampler2D(scene, linear_sampler), 0));
    vec2 uv = clamp(in_uv, half_texel, 1.0 - half_texel);
    out_color = vec4(texture(sampler2D(scene, linear_sampler), uv).rgb, 1.0);
}
