#pragma once
// Camera matrices. World and view space are right-handed with +Y up; a camera
// looks down its -Z axis. Perspective depth runs from -1 at the near plane to 1 at
// the far plane; the clipper keeps 0..1, which loses only what lies within a few
// tenths of a unit of the eye. +Y is up in clip space, and the geometry pass's
// flipped viewport shows it upright.
#include "core/math.h"

Matrix4 look_at(Vector3 eye, Vector3 target, Vector3 up);
Matrix4 perspective(f32 vertical_fov_degrees, f32 aspect, f32 near_plane, f32 far_plane);
// Pixels with the origin at the top-left corner, x right, y down.
Matrix4 screen_projection(f32 width, f32 height);
// The direction a camera with this yaw and pitch (degrees) faces: +Z at 0, 0;
// yaw turns about +Y, pitch about +X (positive looks down).
Vector3 direction_from_yaw_pitch(f32 yaw_degrees, f32 pitch_degrees);
// A quaternion from Euler angles in radians (x, y, z), with half angles.
Quaternion quaternion_from_euler(Vector3 radians);
// The world ray through a point of the screen given in normalised device
// coordinates (x right, y up, -1..1): from the near plane towards the far plane.
Ray unproject_ray(const Matrix4& view, const Matrix4& projection, Vector2 ndc);
