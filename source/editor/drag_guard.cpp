/*
 * Keeps a gizmo drag and its undo step intact while other edits are requested. guard_drag, called
 * each frame before the gizmo, ends a drag whose button was released or whose selection changed
 * since it began, and records its step. Once no drag is running it snapshots the selection as the
 * baseline for the next drag, then runs the edits after_drag queued. abandon_drag throws all of
 * that away without recording.
 */
#include "editor/drag_guard.h"

#include <span>

#include "core/log.h"
#include "editor/editor.h"
#include "editor/editor_state.h"
#include "editor/undo.h"

Drag_Guard drag_guard;

namespace {

std::vector<u64> selection_now() {
    // The primary index comes first, followed by the whole selected list. Because a vector
    // comparison includes order, a change of primary counts as a changed selection.
    std::vector<u64> indices{editor_state.primary_selected_entity};
    for (u64 index : std::span(editor_state.selected_entities.data, size_t(editor_state.selected_entities.count))) indices.push_back(index);
    return indices;
}

void end_drag(std::string_view why) {
    // Clearing the axes and plane is what makes drag_running return false.
    editor.gizmo.active_axes = 0;
    editor.gizmo.dragged_plane = -1;
    if (!editor.drag_recording) return;
    editor.drag_recording = false;
    log_message("Gizmo drag ended: %", why);
    record_edit("gizmo drag", std::move(editor.drag_before));
    editor.drag_before.clear();
}

}  // namespace

bool drag_running() { return editor.drag_recording || editor.gizmo.active_axes != 0 || editor.gizmo.dragged_plane >= 0; }

void guard_drag(u64 left_button) {
    std::vector<u64> selection = selection_now();
    if (drag_running()) {
        // The selection is compared only while the button is held. Releasing always ends the drag
        // first.
        if (!(left_button & Pressed)) end_drag("the button is up");
        else if (selection != drag_guard.selection) end_drag("the selection changed");
    }
    // The selection baseline is refreshed on every frame without a drag, so a drag compares
    // against the selection from the frame it started.
    if (drag_running()) return;
    drag_guard.selection = std::move(selection);
    // The queue is moved out before the edits run, so an edit that queues another cannot change
    // the list being walked.
    std::vector<void (*)()> waiting = std::move(drag_guard.waiting);
    drag_guard.waiting.clear();
    for (void (*edit)() : waiting) edit();
}

void abandon_drag() {
    editor.gizmo.active_axes = 0;
    editor.gizmo.dragged_plane = -1;
    editor.drag_recording = false;
    // The records are freed, not turned into an undo step, because they describe the world that
    // was replaced.
    free_entity_records(&editor.drag_before);
    editor.drag_before.clear();
    drag_guard.waiting.clear();
}

void after_drag(void (*edit)()) {
    if (drag_running()) drag_guard.waiting.push_back(edit);
    else edit();
}
