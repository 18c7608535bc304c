#include "editor/editor_startup.h"

#include "core/log.h"
#include "assets/asset_registry.h"
#include "platform/package.h"
#include "editor/autosave.h"
#include "editor/brush_service.h"
#include "editor/editor.h"
#include "editor/editor_render_hooks.h"
#include "editor/editor_state.h"
#include "editor/picking.h"
#include "editor/level_files.h"
#include "platform/file_system.h"
#include "render/vulkan_context.h"

namespace {

// The level a hot reload left: from this build's package, which packed it, or from
// the folder itself when this executable was built elsewhere.
bool resume_hot_reload() {
    std::string folder = level_save_directory(HOT_RELOAD_LEVEL);
    if (!directory_exists(folder)) return false;
    bool packed = !list_packed_files(format("levels/%/", HOT_RELOAD_LEVEL)).empty();
    bool loaded = packed ? load_level(HOT_RELOAD_LEVEL) : load_level_from_directory(HOT_RELOAD_LEVEL, folder);
    remove_directory_tree(folder);
    std::string state_file(HOT_RELOAD_STATE_FILE);
    if (!read_editor_state_file(state_file, &editor_state)) {
        log_error("Hot reload: \"%\" could not be read; the editor state comes from editor_state.txt.", state_file);
        read_editor_state_file("editor_state.txt", &editor_state);
    }
    remove_file(state_file);
    log_message("Hot reload: resumed % level \"%\" with % slots", loaded ? "the" : "an empty", editor_state.loaded_level, world.slots.size());
    return true;
}

}  // namespace

void editor_init(Frame_Extras* extras) {
    editor.gizmo_meshes = {load_mesh("editor/gizmo_arrow.glb"), load_mesh("editor/gizmo_circle.glb"), load_mesh("editor/gizmo_cube.glb")};
    if (vulkan_context.device && create_picking_resources(&vulkan_context)) fill_editor_frame_extras(extras);
    if (!resume_hot_reload()) {
        read_editor_state_file("editor_state.txt", &editor_state);  // a missing file leaves the defaults
        if (editor_state.loaded_level != "editor_default") load_level(editor_state.loaded_level);
    }
    autosave_check_level(0);  // tells of an autosave newer than the level at once
    start_brush_geometry_service(BRUSH_SERVICE_PORT);
}

void editor_save_state() {
    if (!write_editor_state_file("editor_state.txt", editor_state)) log_error("Could not write editor_state.txt.");
}
