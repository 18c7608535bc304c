#pragma once
// A gizmo drag lasts while its button is held and the selection stays as it was
// when the drag began; a lost release (the mode switched, the window lost the
// button) or a changed selection ends it with its undo step. Edits that would cut
// into a drag (undo, redo, delete) wait for its end.
#include <vector>

#include "core/types.h"

struct Drag_Guard {
    std::vector<u64> selection;  // the selected indices, primary first, as the drag began
    std::vector<void (*)()> waiting;
};

extern Drag_Guard drag_guard;

bool drag_running();
// Called every editor frame ahead of the gizmo with the left button's state.
void guard_drag(u64 left_button);
// Runs `edit` now, or once the running drag has ended.
void after_drag(void (*edit)());
// Another level replaced the world: a running drag and the edits waiting for it go
// unrecorded, as their records belong to the old one.
void abandon_drag();
