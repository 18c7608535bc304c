#pragma once
// Vectors, quaternions, matrices and the small geometric records.
// World axes: +Y up; a player facing +Z has its right side at -X; angles in degrees.
#include <cmath>

#include "core/types.h"

struct Vector2 { f32 x = 0, y = 0; };
struct Vector3 { f32 x = 0, y = 0, z = 0; };
struct Vector4 { f32 x = 0, y = 0, z = 0, w = 0; };
struct Quaternion { f32 x = 0, y = 0, z = 0, w = 1; };
struct Color { f32 r = 0, g = 0, b = 0, a = 0; };

// Row-major; points are columns: p' = M * p, translation in _14, _24, _34.
struct Matrix4 {
    f32 _11 = 1, _12 = 0, _13 = 0, _14 = 0;
    f32 _21 = 0, _22 = 1, _23 = 0, _24 = 0;
    f32 _31 = 0, _32 = 0, _33 = 1, _34 = 0;
    f32 _41 = 0, _42 = 0, _43 = 0, _44 = 1;
};

struct AABB { Vector3 min, max; };
struct Ray { Vector3 origin, direction; };
struct Plane { Vector3 position, normal; };

constexpr f32 PI = 3.14159265358979323846f;
inline f32 to_radians(f32 degrees) { return degrees * (PI / 180.0f); }
inline f32 to_degrees(f32 radians) { return radians * (180.0f / PI); }

inline Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
inline Vector3 operator*(Vector3 a, f32 s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vector3 operator*(f32 s, Vector3 a) { return {a.x * s, a.y * s, a.z * s}; }
inline Vector3 operator/(Vector3 a, f32 s) { return {a.x / s, a.y / s, a.z / s}; }
inline Vector3& operator+=(Vector3& a, Vector3 b) { a = a + b; return a; }
inline Vector3& operator-=(Vector3& a, Vector3 b) { a = a - b; return a; }
inline Vector3& operator*=(Vector3& a, f32 s) { a = a * s; return a; }
inline bool operator==(Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

inline Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vector2 operator*(Vector2 a, f32 s) { return {a.x * s, a.y * s}; }
inline bool operator==(Vector2 a, Vector2 b) { return a.x == b.x && a.y == b.y; }

inline bool operator==(Vector4 a, Vector4 b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
inline bool operator==(Quaternion a, Quaternion b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
inline bool operator==(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

inline f32 dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 cross(Vector3 a, Vector3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline f32 length(Vector3 a) { return std::sqrt(dot(a, a)); }
// A zero vector normalises to the zero vector.
inline Vector3 normalize(Vector3 a) {
    f32 l = length(a);
    return l > 0 ? a / l : Vector3{};
}
inline Vector3 lerp(Vector3 a, Vector3 b, f32 t) { return a + (b - a) * t; }
inline Vector3 component_min(Vector3 a, Vector3 b) { return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)}; }
inline Vector3 component_max(Vector3 a, Vector3 b) { return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)}; }
inline f32 clamp(f32 v, f32 lo, f32 hi) { return v < lo ? lo : (v > hi ? hi : v); }
// Minimum and maximum that pass over a NaN in `b`, as fmin and fmax do, without a
// call: the slab tests of rays against boxes divide by direction components that may be 0.
inline f32 min_over_nan(f32 a, f32 b) { return a < b || b != b ? a : b; }
inline f32 max_over_nan(f32 a, f32 b) { return a > b || b != b ? a : b; }

Quaternion operator*(Quaternion a, Quaternion b);
Quaternion quaternion_from_axis_angle(Vector3 axis, f32 angle_degrees);
Quaternion normalize(Quaternion q);
Quaternion conjugate(Quaternion q);
Vector3 rotate(Quaternion q, Vector3 v);

Matrix4 operator*(const Matrix4& a, const Matrix4& b);
Matrix4 matrix_translation(Vector3 t);
Matrix4 matrix_scale(Vector3 s);
Matrix4 matrix_rotation(Quaternion q);
// The inverse of a general 4x4 matrix; a singular matrix yields identity.
Matrix4 matrix_inverse(const Matrix4& m);
Matrix4 matrix_transpose(const Matrix4& m);
Vector4 operator*(const Matrix4& m, Vector4 v);
Vector3 transform_point(const Matrix4& m, Vector3 p);
Vector3 transform_vector(const Matrix4& m, Vector3 v);

void aabb_extend(AABB* box, Vector3 p);
