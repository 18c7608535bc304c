#pragma once
// Several selected groups move and turn as one: the gizmo stands at their common
// centre, and each group follows the centre's move and turn from where it was
// when the drag began.
#include <span>
#include <vector>

#include "editor/gizmo.h"

struct Group_Pivot {
    Transform centre;        // where the gizmo stands
    Transform centre_start;  // ... when the drag began
    std::vector<Entity_Reference<Transform>> roots;
    std::vector<Transform> starts;  // the groups' transforms when the drag began
};

// One frame of the arrows (Translate) or rings (Rotate) on the groups; `rotation`
// orients the gizmo in Local space (the primary selection's). Moves are snapped as
// a whole, so groups on the grid stay on it.
Gizmo_Result group_gizmo_update(Gizmo* gizmo, Group_Pivot* pivot, std::span<const Entity_Reference<Transform>> roots, Quaternion rotation,
                                const Gizmo_Input& in, bool click_already_handled);
