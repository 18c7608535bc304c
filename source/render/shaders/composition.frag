#version 450
layout(set = 0, binding = 0) uniform sampler linear_sampler;
layout(set = 0, binding = 1) uniform texture2D resolved;

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_color;

void main() {
    // The resolved image is already in display range; tone mapping comes later.
    vec4 color = texture(sampler2D(resolved, linear_sampler), in_uv);
    out_color = vec4(clamp(color.rgb, 0.0, 1.0), 1.0);
}
