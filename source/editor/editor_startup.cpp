#include "editor/editor_startup.h"

#include "app/log.h"
#include "editor/brush_service.h"
#include "editor/editor_state.h"
#include "entity/level_files.h"

void editor_init() {
    read_editor_state_file("editor_state.txt", &editor_state);  // a missing file leaves the defaults
    if (editor_state.loaded_level != "editor_default") load_level(editor_state.loaded_level);
    start_brush_geometry_service(BRUSH_SERVICE_PORT);
}

void editor_save_state() {
    if (!write_editor_state_file("editor_state.txt", editor_state)) log_error("Could not write editor_state.txt.");
}
