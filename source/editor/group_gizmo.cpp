/*
 * Moves several transforms as one by driving the gizmo on a shared centre Transform, then
 * replaying the centre's change onto each root from its snapshot. group_gizmo_update retakes the
 * snapshot of roots and centre whenever no drag runs, so it stays fixed for a whole drag.
 */
#include "editor/group_gizmo.h"

#include "entity/world.h"

namespace {

void start_from_groups(Group_Pivot* pivot, std::span<const Entity_Reference<Transform>> roots, Quaternion rotation) {
    pivot->roots.assign(roots.begin(), roots.end());
    pivot->starts.clear();
    Vector3 sum;
    for (Entity_Reference<Transform> root : roots) {
        const Transform* transform = get_entity(root);
        pivot->starts.push_back(transform ? *transform : Transform{});
        if (transform) sum += transform->position;
    }
    // The sum holds only roots that resolved but divides by the count of all roots; starts stays
    // index-aligned with roots by storing a default Transform for missing ones.
    pivot->centre.position = roots.empty() ? sum : sum / f32(roots.size());
    pivot->centre.rotation = rotation;
    pivot->centre_start = pivot->centre;
}

}  // namespace

Gizmo_Result group_gizmo_update(Gizmo* gizmo, Group_Pivot* pivot, std::span<const Entity_Reference<Transform>> roots, Quaternion rotation,
                                const Gizmo_Input& in, bool click_already_handled) {
    bool was_dragging = gizmo->active_axes != 0;
    if (!was_dragging) start_from_groups(pivot, roots, rotation);
    // The centre moves freely; the move itself is snapped below.
    Gizmo_Input free_move = in;
    // Translate runs unsnapped so the centre moves freely; snapping its absolute position would
    // knock groups off the grid.
    if (gizmo->mode == Gizmo_Mode::Translate) free_move.control_held = true;
    Gizmo_Result result = gizmo_update_transform(gizmo, &pivot->centre, nullptr, free_move, click_already_handled);
    if (!was_dragging && gizmo->active_axes == 0) return result;

    Vector3 move = pivot->centre.position - pivot->centre_start.position;
    // The move is snapped instead: with step 0.25, a centre at 0.1 dragged 0.3 moves by 0.25, so a
    // group at 1.0 lands on 1.25.
    if (gizmo->mode == Gizmo_Mode::Translate && !in.control_held) move = snap_to_grid(move);
    pivot->centre.position = pivot->centre_start.position + move;
    Quaternion turn = normalize(pivot->centre.rotation * conjugate(pivot->centre_start.rotation));
    for (size_t i = 0; i < pivot->roots.size(); i += 1) {
        Transform* transform = get_entity(pivot->roots[i]);
        if (!transform) continue;
        const Transform& start = pivot->starts[i];
        // Each start offset from the centre is turned about the centre, then shifted by the move.
        transform->position = pivot->centre_start.position + rotate(turn, start.position - pivot->centre_start.position) + move;
        transform->rotation = normalize(turn * start.rotation);
    }
    return result;
}
