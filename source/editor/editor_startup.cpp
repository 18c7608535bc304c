#include "editor/editor_startup.h"

#include "app/log.h"
#include "assets/asset_registry.h"
#include "editor/autosave.h"
#include "editor/brush_service.h"
#include "editor/editor.h"
#include "editor/editor_render_hooks.h"
#include "editor/editor_state.h"
#include "editor/picking.h"
#include "entity/level_files.h"
#include "render/vulkan_context.h"

void editor_init() {
    editor.gizmo_meshes = {load_mesh("editor/gizmo_arrow.glb"), load_mesh("editor/gizmo_circle.glb"), load_mesh("editor/gizmo_cube.glb")};
    if (vulkan_context.device && create_picking_resources(&vulkan_context)) install_editor_render_hooks();
    read_editor_state_file("editor_state.txt", &editor_state);  // a missing file leaves the defaults
    if (editor_state.loaded_level != "editor_default") load_level(editor_state.loaded_level);
    autosave_check_level(0);  // tells of an autosave newer than the level at once
    start_brush_geometry_service(BRUSH_SERVICE_PORT);
}

void editor_save_state() {
    if (!write_editor_state_file("editor_state.txt", editor_state)) log_error("Could not write editor_state.txt.");
}
