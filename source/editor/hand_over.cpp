/*
 * Resumes the world that a hot-reloaded instance handed over. It reads the handed-over editor
 * state, falling back to editor_state.txt, then renames the hand-over folder into a fresh autosave
 * of the loaded level and loads from there. If the rename fails, the folder is loaded in place and
 * deleted only after that load succeeds. If loading fails, the level loads as saved and a message
 * on screen says where the hand-over was kept.
 */
#include "editor/hand_over.h"

#include <stdio.h>

#include "core/log.h"
#include "core/screen_messages.h"
#include "editor/autosave.h"
#include "editor/editor_startup.h"
#include "editor/editor_state.h"
#include "editor/level_files.h"
#include "entity/world.h"
#include "platform/file_system.h"

namespace {

// The hand-over as a new autosave of `level`; the hand-over folder itself when it cannot move.
std::string keep_as_autosave(const std::string& folder, std::string_view level) {
    // An invalid name gets no autosave path, so the folder is loaded where it stands.
    if (!is_valid_level_name(level)) return folder;
    std::string path = new_autosave_path(level);
    // rename does not create parent folders, so the autosave directory has to exist first.
    if (!create_directories(autosave_directory(level)) || ::rename(folder.c_str(), path.c_str()) != 0) {
        log_error("Hot reload: the hand-over \"%\" could not become an autosave of \"%\".", folder, level);
        return folder;
    }
    return path;
}

}  // namespace

Hand_Over resume_hand_over() {
    std::string folder = level_save_directory(HOT_RELOAD_LEVEL);
    if (!directory_exists(folder)) return Hand_Over::None;
    std::string state_file(HOT_RELOAD_STATE_FILE);
    if (!read_editor_state_file(state_file, &editor_state)) {
        log_error("Hot reload: \"%\" could not be read; the editor state comes from editor_state.txt.", state_file);
        read_editor_state_file("editor_state.txt", &editor_state);
    }
    // The state file is removed whether or not it was read, so it cannot be taken up a second
    // time.
    remove_file(state_file);
    std::string level = editor_state.loaded_level;
    std::string kept = keep_as_autosave(folder, level);
    if (load_level_from_directory(level, kept)) {
        // This only happens when the rename failed; after a move the folder is gone and the
        // autosave stays.
        if (kept == folder) remove_directory_tree(folder);  // loaded: the old instance may end
        log_message("Hot reload: resumed the level \"%\" with % slots", level, world.slots.size());
        return Hand_Over::Resumed;
    }
    log_error("Hot reload: the handed-over level could not be loaded; it is kept in \"%\".", kept);
    display_message(format("the hot reload's level is kept in %", kept), 10, Color{1, 0.1f, 0.1f, 1});
    load_level(level);
    return Hand_Over::Failed;
}
