#include "entity/box_tree.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr s64 LEAF_ITEMS = 4;

f32 axis_of(Vector3 v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

Vector3 lower(Vector3 a, Vector3 b) { return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z}; }
Vector3 upper(Vector3 a, Vector3 b) { return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z}; }

// Room on every side of a node's box, so that it holds its boxes strictly: a ray
// along a face of a box inside it then never lands on the node's own face, where
// the slab test meets zero times infinity.
AABB widened(AABB box) {
    Vector3 room{1e-3f + 1e-5f * std::max(std::fabs(box.min.x), std::fabs(box.max.x)),
                 1e-3f + 1e-5f * std::max(std::fabs(box.min.y), std::fabs(box.max.y)),
                 1e-3f + 1e-5f * std::max(std::fabs(box.min.z), std::fabs(box.max.z))};
    return {box.min - room, box.max + room};
}

// Builds the node at `node` over items[begin, end) by splitting at the median
// centre along the axis where the centres spread most; its box is the union of
// its boxes, made from the children's on the way back up.
void build_node(Box_Tree* tree, const AABB* boxes, const Vector3* centers, u32 node, u32 begin, u32 end) {
    Box_Tree_Node* here = &tree->nodes[node];
    if (s64(end - begin) <= LEAF_ITEMS) {
        AABB bounds = boxes[tree->items[begin]];
        for (u32 i = begin + 1; i < end; i += 1) {
            bounds.min = lower(bounds.min, boxes[tree->items[i]].min);
            bounds.max = upper(bounds.max, boxes[tree->items[i]].max);
        }
        *here = {bounds, begin, end - begin};
        return;
    }
    Vector3 low = centers[tree->items[begin]], high = low;
    for (u32 i = begin + 1; i < end; i += 1) {
        low = lower(low, centers[tree->items[i]]);
        high = upper(high, centers[tree->items[i]]);
    }
    Vector3 spread = high - low;
    int axis = spread.x >= spread.y && spread.x >= spread.z ? 0 : spread.y >= spread.z ? 1 : 2;
    u32 middle = begin + (end - begin) / 2;
    std::nth_element(tree->items.begin() + begin, tree->items.begin() + middle, tree->items.begin() + end,
                     [&](u32 a, u32 b) { return axis_of(centers[a], axis) < axis_of(centers[b], axis); });
    u32 children = u32(tree->nodes.size());
    tree->nodes.resize(tree->nodes.size() + 2);
    build_node(tree, boxes, centers, children, begin, middle);
    build_node(tree, boxes, centers, children + 1, middle, end);
    const AABB& a = tree->nodes[children].box;
    const AABB& b = tree->nodes[children + 1].box;
    tree->nodes[node] = {{lower(a.min, b.min), upper(a.max, b.max)}, children, 0};
}

}  // namespace

bool ray_may_cross_box(const AABB& box, Ray ray, Vector3 inverse, f32 max_distance) {
    f32 tx1 = (box.min.x - ray.origin.x) * inverse.x, tx2 = (box.max.x - ray.origin.x) * inverse.x;
    f32 ty1 = (box.min.y - ray.origin.y) * inverse.y, ty2 = (box.max.y - ray.origin.y) * inverse.y;
    f32 tz1 = (box.min.z - ray.origin.z) * inverse.z, tz2 = (box.max.z - ray.origin.z) * inverse.z;
    f32 near_t = max_over_nan(max_over_nan(min_over_nan(tx1, tx2), min_over_nan(ty1, ty2)), min_over_nan(tz1, tz2));
    f32 far_t = min_over_nan(min_over_nan(max_over_nan(tx1, tx2), max_over_nan(ty1, ty2)), max_over_nan(tz1, tz2));
    return !(near_t > far_t || near_t > max_distance || far_t < 0);
}

void build_box_tree(Box_Tree* tree, const AABB* boxes, s64 count) {
    tree->nodes.clear();
    tree->items.resize(size_t(count));
    for (s64 i = 0; i < count; i += 1) tree->items[size_t(i)] = u32(i);
    if (count == 0) return;
    tree->nodes.reserve(size_t(2 * count));
    tree->nodes.resize(1);
    thread_local std::vector<Vector3> centers;
    centers.resize(size_t(count));
    for (s64 i = 0; i < count; i += 1) centers[size_t(i)] = (boxes[i].min + boxes[i].max) * 0.5f;
    build_node(tree, boxes, centers.data(), 0, 0, u32(count));
    for (Box_Tree_Node& node : tree->nodes) node.box = widened(node.box);
}

void box_tree_candidates(const Box_Tree& tree, Ray ray, Vector3 inverse, f32 max_distance, std::vector<u32>* candidates) {
    if (tree.nodes.empty()) return;
    // Depth stays near log2 of the count, as every split halves its items.
    u32 stack[64];
    int depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
        const Box_Tree_Node& node = tree.nodes[stack[--depth]];
        if (!ray_may_cross_box(node.box, ray, inverse, max_distance)) continue;
        if (node.count > 0) {
            candidates->insert(candidates->end(), tree.items.begin() + node.first, tree.items.begin() + node.first + node.count);
        } else {
            stack[depth++] = node.first + 1;
            stack[depth++] = node.first;
        }
    }
}
