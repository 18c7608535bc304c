#version 450
#include "common_frame.glsl"

layout(push_constant) uniform PUSH_Font_Vertex { vec2 position; } text;

layout(location = 0) in vec2 in_position;
layout(location = 1) in vec2 in_texcoord;

layout(location = 0) out vec2 out_texcoord;

void main() {
    out_texcoord = in_texcoord;
    gl_Position = camera.view_projection * vec4(in_position + text.position, 0.0, 1.0);
}
