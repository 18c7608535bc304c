#version 450
#include "common_frame.glsl"
// 3003 lines along each axis, one unit apart, centred on the origin: 12012 vertices.
const int LINES_PER_AXIS = 3003;
const float HALF_EXTENT = 1501.0;

layout(location = 0) out vec4 out_color;

void main() {
    int line = gl_VertexIndex / 2;
    float end = (gl_VertexIndex % 2 == 0) ? -HALF_EXTENT : HALF_EXTENT;
    bool along_x = line >= LINES_PER_AXIS;
    float at = float(line % LINES_PER_AXIS) - HALF_EXTENT;
    vec3 position = along_x ? vec3(end, 0.0, at) : vec3(at, 0.0, end);
    float major = mod(at, 10.0) == 0.0 ? 1.0 : 0.0;
    out_color = vec4(vec3(0.5 + 0.2 * major), 0.25 + 0.25 * major);
    gl_Position = camera.view_projection * vec4(position, 1.0);
}
