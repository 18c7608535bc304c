// Set 0 of most pipelines: the camera of the pass and the one sampler.
layout(set = 0, binding = 0, row_major) uniform UBO_Camera {
    mat4 view;
    mat4 projection;
    mat4 view_projection;
    mat4 inverse_view;
    float time;
    float delta_time;
} camera;
