#version 450
layout(push_constant) uniform Line_Color { vec4 color; } line;
layout(location = 0) out vec4 out_color;
void main() { out_color = line.color; }
