#pragma once
// A bounding-volume hierarchy over a list of boxes: which boxes a ray segment may
// cross, without looking at every one.
#include <vector>

#include "core/math.h"

struct Box_Tree_Node {
    AABB box;         // holds every box below, with a little room to spare
    u32 first = 0;    // an inner node's first child (the second follows it), or a leaf's first item
    u32 count = 0;    // items of a leaf; 0 for an inner node
};

struct Box_Tree {
    std::vector<Box_Tree_Node> nodes;  // nodes[0] is the root when there are any
    std::vector<u32> items;            // indices into the boxes it was built from, leaf by leaf
};

void build_box_tree(Box_Tree* tree, const AABB* boxes, s64 count);
// Appends to `candidates` (unsorted) every box index whose box the ray may cross
// between 0 and max_distance along it. It passes at least every box that the slab
// test with `inverse_direction` passes, so the caller's own test decides; the
// ray must be finite.
void box_tree_candidates(const Box_Tree& tree, Ray ray, Vector3 inverse_direction, f32 max_distance,
                         std::vector<u32>* candidates);
// The slab test: whether the ray between 0 and max_distance may meet the box.
bool ray_may_cross_box(const AABB& box, Ray ray, Vector3 inverse_direction, f32 max_distance);
