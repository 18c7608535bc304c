#pragma once
// Entity groups as text, for copy and paste through the clipboard: the entity
// files of every member one after another, in the level files' own form, so the
// text can go to another level or another running instance.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "entity/world.h"

std::string write_groups_text(std::span<const Entity_Reference<Transform>> roots, u64* entity_count);

struct Pasted_Groups {
    std::vector<Generic_Entity_Reference> made;     // every new entity
    std::vector<Entity_Reference<Transform>> roots;  // the new groups' Transforms
    // For each group with members beside its Transform, the first of them: what
    // stands for the group in the selection.
    std::vector<Generic_Entity_Reference> representatives;
};

// Creates the groups of `text` with new ids, moved as a whole so that their centre
// lands at `target` (the move snapped to `grid`, so shapes on the grid stay on it).
// References inside the text are pointed at the new entities, references out of
// it are cleared: they named entities of wherever the text came from. Text that is
// not a complete set of groups creates nothing, returns false and says why.
bool paste_groups_text(std::string_view text, Vector3 target, f32 grid, Pasted_Groups* out, std::string* why);
