/*
 * Quaternion, matrix and vector routines on top of the inline helpers in the header. Quaternions
 * keep x, y, z as the vector part and w as the scalar part, and the rotation routines expect unit
 * quaternions. Matrices are read and written as 16 contiguous floats from _11 in row-major order,
 * so entry (row, col) sits at index row * 4 + col. A default Matrix4 is the identity, and the
 * builders below change only the entries they need. Points are transformed as columns, so a
 * product a * b applies b first and then a.
 */
#include "core/math.h"

// Hamilton product: the result rotates by b first and then by a.
Quaternion operator*(Quaternion a, Quaternion b) {
    return {
        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
        a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
        a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
    };
}

// A rotation of angle θ about an axis is (n sin θ/2, cos θ/2). For 90° about +Y, that is (0,
// 0.7071, 0, 0.7071). The axis is normalised first, so any length works, but a zero axis yields
// the identity rotation.
Quaternion quaternion_from_axis_angle(Vector3 axis, f32 angle_degrees) {
    Vector3 n = normalize(axis);
    f32 half = to_radians(angle_degrees) * 0.5f;
    f32 s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion normalize(Quaternion q) {
    f32 l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // The negated test also catches a NaN length. The default Quaternion has w = 1, so a zero or
    // NaN input gives the identity.
    if (!(l > 0)) return {};
    return {q.x / l, q.y / l, q.z / l, q.w / l};
}

// This equals the inverse only for unit quaternions.
Quaternion conjugate(Quaternion q) { return {-q.x, -q.y, -q.z, q.w}; }

// This uses v' = v + w·t + u×t with t = 2(u×v), which needs fewer operations than q v q*. It holds
// only for a unit q.
Vector3 rotate(Quaternion q, Vector3 v) {
    Vector3 u{q.x, q.y, q.z};
    Vector3 t = cross(u, v) * 2.0f;
    return v + t * q.w + cross(u, t);
}

// Row of a times column of b. The pointer walk depends on the 16 fields staying contiguous and in
// this order.
Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
    const f32* x = &a._11;
    const f32* y = &b._11;
    Matrix4 r;
    f32* o = &r._11;
    for (int row = 0; row < 4; row += 1)
        for (int col = 0; col < 4; col += 1) {
            f32 sum = 0;
            for (int k = 0; k < 4; k += 1) sum += x[row * 4 + k] * y[k * 4 + col];
            o[row * 4 + col] = sum;
        }
    return r;
}

// The translation goes in the fourth column, which a point's w = 1 multiplies. For example, t =
// (1, 2, 3) moves (0, 0, 0) to (1, 2, 3).
Matrix4 matrix_translation(Vector3 t) {
    Matrix4 m;
    m._14 = t.x;
    m._24 = t.y;
    m._34 = t.z;
    return m;
}

Matrix4 matrix_scale(Vector3 s) {
    Matrix4 m;
    m._11 = s.x;
    m._22 = s.y;
    m._33 = s.z;
    return m;
}

// This is the standard unit-quaternion-to-matrix form, and the fourth row and column stay
// identity. Example: 90° about +Y is (0, 0.7071, 0, 0.7071), so yy = wy = 0.5. That gives _11 = 0,
// _13 = 1, _31 = -1 and _33 = 0, which sends +Z to +X.
Matrix4 matrix_rotation(Quaternion q) {
    f32 xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    f32 xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    f32 wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Matrix4 m;
    m._11 = 1 - 2 * (yy + zz);
    m._12 = 2 * (xy - wz);
    m._13 = 2 * (xz + wy);
    m._21 = 2 * (xy + wz);
    m._22 = 1 - 2 * (xx + zz);
    m._23 = 2 * (yz - wx);
    m._31 = 2 * (xz - wy);
    m._32 = 2 * (yz + wx);
    m._33 = 1 - 2 * (xx + yy);
    return m;
}

Matrix4 matrix_transpose(const Matrix4& m) {
    Matrix4 r;
    const f32* a = &m._11;
    f32* o = &r._11;
    for (int row = 0; row < 4; row += 1)
        for (int col = 0; col < 4; col += 1) o[col * 4 + row] = a[row * 4 + col];
    return r;
}

// Inverse by cofactors: inv holds the adjugate, and each entry is a signed 3×3 minor of the
// transposed position.
Matrix4 matrix_inverse(const Matrix4& matrix) {
    const f32* m = &matrix._11;
    f32 inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // The determinant is the expansion along the first row, reusing the cofactors already in inv.
    f32 det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Only an exactly zero determinant is caught here. An empty Matrix4 is the identity.
    if (det == 0) return {};
    Matrix4 r;
    f32* o = &r._11;
    for (int i = 0; i < 16; i += 1) o[i] = inv[i] / det;
    return r;
}

Vector4 operator*(const Matrix4& m, Vector4 v) {
    return {
        m._11 * v.x + m._12 * v.y + m._13 * v.z + m._14 * v.w,
        m._21 * v.x + m._22 * v.y + m._23 * v.z + m._24 * v.w,
        m._31 * v.x + m._32 * v.y + m._33 * v.z + m._34 * v.w,
        m._41 * v.x + m._42 * v.y + m._43 * v.z + m._44 * v.w,
    };
}

// With w = 1, the translation column is added in.
Vector3 transform_point(const Matrix4& m, Vector3 p) {
    Vector4 r = m * Vector4{p.x, p.y, p.z, 1};
    return {r.x, r.y, r.z};
}

// With w = 0, the translation is ignored, so only rotation and scale reach directions.
Vector3 transform_vector(const Matrix4& m, Vector3 v) {
    Vector4 r = m * Vector4{v.x, v.y, v.z, 0};
    return {r.x, r.y, r.z};
}

// The box grows to contain p. A box left at its default zeros also keeps the origin inside, so a
// box seeded from a first point works differently from one left at the default.
void aabb_extend(AABB* box, Vector3 p) {
    box->min = component_min(box->min, p);
    box->max = component_max(box->max, p);
}
