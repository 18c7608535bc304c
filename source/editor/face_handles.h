#pragma once
// The brush face handles' geometry: where a handle stands (the same point for
// drawing and grabbing), how far a face may be pushed, and the camera's plane in
// the brush's own terms.
#include "editor/gizmo.h"
#include "entity/brush.h"

// The centre of a face's corners in the brush's own terms.
Vector3 face_centre(const Brush& brush, s64 plane);
// In world terms: the face's centre in Brush mode, the plane's own point in Brush_Planes mode.
Vector3 face_handle_position(Gizmo_Mode mode, const Matrix4& local_matrix, const Brush& brush, s64 plane);
// `position` (the brush's own terms) moved back where needed so that the plane
// stays `thickness` in front of the brush's farthest corner behind it: a face pushed
// through the opposite one would leave an empty brush that cannot be picked again.
Vector3 keep_brush_thickness(const Brush& brush, s64 plane, Vector3 position, f32 thickness);
// The plane through the camera facing where it looks, in the terms of a brush placed
// at `brush_position` turned by `brush_rotation`.
Plane plane_in_brush(Plane world, Vector3 brush_position, Quaternion brush_rotation);
