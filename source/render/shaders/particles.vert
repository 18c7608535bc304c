#version 450
#include "common_frame.glsl"
#include "common_object.glsl"

struct Particle {
    vec3 position;
    float alive_for;
    vec3 velocity;
    float lifetime;
    float angle;
    float scale;
    float pad1;
    float pad2;
};

layout(set = 3, binding = 0, std430) readonly buffer Particle_Buffer { Particle particles[]; };

layout(location = 0) out vec2 out_uv;
layout(location = 1) out float out_fade;

// Clockwise as the camera sees them: the pipeline culls counter-clockwise (front) faces.
const vec2 corners[6] = vec2[](vec2(-1, -1), vec2(1, 1), vec2(1, -1), vec2(-1, -1), vec2(-1, 1), vec2(1, 1));

void main() {
    Particle p = particles[gl_VertexIndex / 6];
    vec2 corner = corners[gl_VertexIndex % 6];
    float c = cos(p.angle), s = sin(p.angle);
    vec2 turned = vec2(c * corner.x - s * corner.y, s * corner.x + c * corner.y) * p.scale;
    // Camera-facing quad: offset along the camera's right and up axes.
    vec3 right = camera.inverse_view[0].xyz;
    vec3 up = camera.inverse_view[1].xyz;
    vec3 world = (object.model * vec4(p.position, 1.0)).xyz + right * turned.x + up * turned.y;
    out_uv = corner * 0.5 + 0.5;
    out_fade = p.alive_for < p.lifetime ? 1.0 - p.alive_for / p.lifetime : 0.0;
    gl_Position = camera.view_projection * vec4(world, 1.0);
}
