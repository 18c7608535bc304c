#pragma once
// Entity groups: a Transform and every entity that refers to it. The editor
// duplicates and deletes whole groups.
#include <vector>

#include "entity/world.h"

// The live entity in slot `index` (pending creations included), or the invalid reference.
Generic_Entity_Reference entity_at_index(u64 index);
// The value of the first member of the entity's type that refers to a Transform;
// the invalid reference for a type without one.
Entity_Reference<Transform> transform_reference_of(Generic_Entity_Reference entity);
// Every live entity holding a reference equal to `root`, in storage order.
std::vector<Generic_Entity_Reference> group_referrers(Entity_Reference<Transform> root);
// The referrers and then the root itself: the entities a group operation touches.
std::vector<Generic_Entity_Reference> entity_group_members(Entity_Reference<Transform> root);

// Copies the group in place and returns the new Transform; the copies refer to
// each other, references out of the group stay, brushes get planes of their own.
// The copies (referrers', then the root's) are added to `made` when given.
Entity_Reference<Transform> duplicate_entity_group(Entity_Reference<Transform> root, std::vector<Generic_Entity_Reference>* made = nullptr);
void delete_entity_group(Entity_Reference<Transform> root);
