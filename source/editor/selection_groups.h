#pragma once
// The selection as groups: every selected entity stands for its entity group, so
// a group is selected once however many of its members were clicked. Moving,
// turning, duplicating, deleting and copying act on all selected groups.
#include <vector>

#include "entity/world.h"

// The Transforms of the selected groups, in selection order, each once.
std::vector<Entity_Reference<Transform>> selected_group_roots();
// Shift+click: the group of the entity at `index` leaves the selection when it is
// in it, else joins it and its entity becomes the primary selection.
void toggle_group_in_selection(u64 entity_index);
