/*
 * Places brush face handles and limits face drags using the brush's cached corners, which must
 * match the current planes. plane_in_brush undoes the brush's placement: it subtracts the brush
 * position, then turns by the conjugate rotation.
 */
#include "editor/face_handles.h"

#include <cmath>

Vector3 face_centre(const Brush& brush, s64 plane) {
    // An index past the cache, or a face with no corners, gives the zero vector.
    if (plane >= brush.cache.plane_vertices.count) return {};
    const Array_View<u32>& corners = brush.cache.plane_vertices[plane];
    Vector3 sum;
    for (u32 index : corners) sum += brush.cache.vertices[index];
    return corners.count ? sum / f32(corners.count) : sum;
}

Vector3 face_handle_position(Gizmo_Mode mode, const Matrix4& local_matrix, const Brush& brush, s64 plane) {
    Vector3 local = mode == Gizmo_Mode::Brush_Planes ? brush.planes[plane].position : face_centre(brush, plane);
    return transform_point(local_matrix, local);
}

Vector3 keep_brush_thickness(const Brush& brush, s64 plane, Vector3 position, f32 thickness) {
    if (brush.cache.vertices.count == 0) return position;
    Vector3 normal = normalize(brush.planes[plane].normal);  // inward
    f32 farthest = -INFINITY;
    // The largest depth along the inward normal belongs to the corner deepest behind the face.
    for (const Vector3& corner : brush.cache.vertices) farthest = std::fmax(farthest, dot(corner, normal));
    // With farthest 2, thickness 0.25 and position at depth 1.9, excess is 0.15, so the position
    // moves back to depth 1.75.
    f32 excess = dot(position, normal) - (farthest - thickness);
    return excess > 0 ? position - normal * excess : position;
}

Plane plane_in_brush(Plane world, Vector3 brush_position, Quaternion brush_rotation) {
    Quaternion back = conjugate(brush_rotation);
    return {rotate(back, world.position - brush_position), rotate(back, world.normal)};
}
