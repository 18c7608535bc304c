#pragma once
// The solid that a brush's planes bound, found by cutting a large cube with one
// plane after the other. Each cut visits the current solid once, and the solid
// never has more than a few corners per plane, so n planes cost O(n²).
#include "core/array.h"
#include "core/math.h"

struct Polyhedron_Point {
    f64 x = 0, y = 0, z = 0;
};

// The corners of the solid bounded by `planes` (inward normals), in double
// precision. Planes without a usable normal (zero or not finite) are passed over.
// Where the planes leave the solid open, the corners on the far cube are left out,
// so an open brush yields the corners its planes close. Replaces `corners`.
void find_polyhedron_corners(Array_View<const Plane> planes, Array<Polyhedron_Point>* corners);
