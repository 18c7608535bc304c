/*
 * Starts the editor: loads the three gizmo meshes, installs the editor's frame hooks only when a
 * Vulkan device exists and the picking resources were created, then restores the session. A plain
 * start reads editor_state.txt and loads its level, while a hot-reload hand-over skips both. The
 * autosave check runs on every start, a resumed hand-over marks the world unsaved, and the brush
 * geometry service starts last. editor_save_state writes the persisted state back.
 */
#include "editor/editor_startup.h"

#include "core/log.h"
#include "assets/asset_registry.h"
#include "platform/package.h"
#include "editor/autosave.h"
#include "editor/brush_service.h"
#include "editor/editor.h"
#include "editor/editor_render_hooks.h"
#include "editor/editor_state.h"
#include "editor/hand_over.h"
#include "editor/picking.h"
#include "editor/level_files.h"
#include "platform/file_system.h"
#include "render/vulkan_context.h"

void editor_init(Frame_Extras* extras) {
    editor.gizmo_meshes = {load_mesh("editor/gizmo_arrow.glb"), load_mesh("editor/gizmo_circle.glb"), load_mesh("editor/gizmo_cube.glb")};
    if (vulkan_context.device && create_picking_resources(&vulkan_context)) fill_editor_frame_extras(extras);
    Hand_Over hand_over = resume_hand_over();
    // Any hand-over result other than None skips the state file and the level load.
    if (hand_over == Hand_Over::None) {
        read_editor_state_file("editor_state.txt", &editor_state);  // a missing file leaves the defaults
        if (editor_state.loaded_level != "editor_default") load_level(editor_state.loaded_level);
    }
    autosave_check_level(0);  // tells of an autosave newer than the level at once
    // After a resumed hand-over the world is marked unsaved, so its changes still count as
    // unsaved.
    if (hand_over == Hand_Over::Resumed) autosave_mark_unsaved();
    start_brush_geometry_service(BRUSH_SERVICE_PORT);
}

void editor_save_state() {
    if (!write_editor_state_file("editor_state.txt", editor_state)) log_error("Could not write editor_state.txt.");
}
