/*
 * Builds camera matrices and vectors from plain trigonometry, with no shared state. look_at and
 * perspective together carry world points into clip space, and unproject_ray inverts their product
 * to turn a screen point back into a world ray.
 */
#include "render/camera_math.h"

#include <cmath>

// Each of the first three rows holds one camera axis, and its last element is minus the eye's
// projection on that axis, so the eye lands at the origin; the fourth row keeps Matrix4's default.
Matrix4 look_at(Vector3 eye, Vector3 target, Vector3 up) {
    Vector3 z = normalize(eye - target);  // the camera looks down -Z
    Vector3 x = normalize(cross(up, z));
    Vector3 y = cross(z, x);
    Matrix4 m;
    m._11 = x.x, m._12 = x.y, m._13 = x.z, m._14 = -dot(x, eye);
    m._21 = y.x, m._22 = y.y, m._23 = y.z, m._24 = -dot(y, eye);
    m._31 = z.x, m._32 = z.y, m._33 = z.z, m._34 = -dot(z, eye);
    return m;
}

Matrix4 perspective(f32 vertical_fov_degrees, f32 aspect, f32 near_plane, f32 far_plane) {
    f32 f = 1.0f / std::tan(to_radians(vertical_fov_degrees) * 0.5f);
    Matrix4 m;
    m._11 = f / aspect;
    m._22 = f;
    m._33 = (far_plane + near_plane) / (near_plane - far_plane);
    m._34 = 2 * far_plane * near_plane / (near_plane - far_plane);
    m._43 = -1;
    m._44 = 0;
    return m;
}

Matrix4 screen_projection(f32 width, f32 height) {
    Matrix4 m;
    // x = 0 maps to -1 and x = width to 1, while y = 0 maps to 1 (the top) and y = height to -1;
    // for 1920 by 1080, pixel (960, 540) lands at the centre.
    m._11 = 2.0f / width;
    m._14 = -1;
    m._22 = -2.0f / height;
    m._24 = 1;
    m._33 = -0.001f;
    return m;
}

Vector3 direction_from_yaw_pitch(f32 yaw_degrees, f32 pitch_degrees) {
    f32 yaw = to_radians(yaw_degrees), pitch = to_radians(pitch_degrees);
    // Yaw 90 with pitch 0 gives (1, 0, 0), and pitch 90 gives (0, -1, 0), straight down.
    return {std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
}

Quaternion quaternion_from_euler(Vector3 radians) {
    f32 cx = std::cos(radians.x / 2), sx = std::sin(radians.x / 2);
    f32 cy = std::cos(radians.y / 2), sy = std::sin(radians.y / 2);
    f32 cz = std::cos(radians.z / 2), sz = std::sin(radians.z / 2);
    return {sx * cy * cz - cx * sy * sz, sx * cy * sz + cx * sy * cz, cx * cy * sz - sx * sy * cz, sx * sy * sz + cx * cy * cz};
}

Ray unproject_ray(const Matrix4& view, const Matrix4& projection, Vector2 ndc) {
    Matrix4 inverse = matrix_inverse(projection * view);
    Vector4 near_point = inverse * Vector4{ndc.x, ndc.y, -1, 1};
    Vector4 far_point = inverse * Vector4{ndc.x, ndc.y, 1, 1};
    Vector3 from{near_point.x / near_point.w, near_point.y / near_point.w, near_point.z / near_point.w};
    Vector3 to{far_point.x / far_point.w, far_point.y / far_point.w, far_point.z / far_point.w};
    return {from, normalize(to - from)};
}
