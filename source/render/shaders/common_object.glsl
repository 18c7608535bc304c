// The object slot chosen by the dynamic offset of set 1.
layout(set = 1, binding = 0, row_major) readonly buffer SSBO_PerObject {
    mat4 model;
    vec3 color;
} object;
