#pragma once
// Ray queries against the brushes of the world: the only collision query of the game.
#include <vector>

#include "core/array.h"
#include "core/math.h"

struct Raycast_Result {
    Vector3 position;          // world hit point
    Vector3 normal;            // world normal of the hit plane, inward as stored
    f32 distance_along_ray = 0;  // in multiples of the ray's direction
};

struct Raycast_Hits {
    bool hit = false;
    Array_View<Raycast_Result> results;  // in per-frame temporary storage, not sorted
};

// Through a tree over the brushes' bounds; the same hits, in the same order, as
// the scan of every brush below.
Raycast_Hits raycast_brushes(Ray ray, f32 max_distance);
// Several rays within one box look at the brushes whose world box meets it alone:
// picked once, they are good until entities come or go. False when there are none.
struct Brush_Selection {
    std::vector<u32> entries;  // of the query list
};
bool select_brushes(const AABB& box, Brush_Selection* selection);
Raycast_Hits raycast_selected_brushes(const Brush_Selection& selection, Ray ray, f32 max_distance);
Raycast_Hits raycast_brushes_by_scan(Ray ray, f32 max_distance);
// For code that moves or reshapes a brush and casts rays in the same frame.
void invalidate_brush_queries();
