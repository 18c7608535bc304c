#include "editor/level_switch.h"

#include "core/log.h"
#include "core/screen_messages.h"
#include "editor/autosave.h"
#include "editor/drag_guard.h"
#include "editor/editor.h"
#include "editor/editor_state.h"
#include "editor/level_files.h"

namespace {

// `spare` is an autosave about to be loaded: the trimming of old ones leaves it.
bool keep_unsaved_edits(std::string_view spare) {
    if (!has_unsaved_edits()) return true;
    const std::string& level = editor_state.loaded_level;
    std::string path;
    if (!write_autosave(level, &path, spare)) {
        log_error("The unsaved edits of \"%\" could not be autosaved, so nothing was loaded over them.", level);
        display_message("NOT loaded: the unsaved edits could not be autosaved, see the log", 6, Color{1, 0.1f, 0.1f, 1});
        return false;
    }
    std::string text = format("unsaved edits of \"%\" kept in the autosave %", level, path);
    log_message("%", text);
    display_message(text, 6, Color{1, 0.8f, 0.2f, 1});
    return true;
}

}  // namespace

bool editor_load_level(std::string_view name) {
    if (!keep_unsaved_edits({})) return false;
    if (!load_level(name)) return false;
    clear_selection();
    abandon_drag();
    autosave_check_level(0);  // the new level counts as saved from here on
    return true;
}

bool editor_restore_autosave(std::string_view level, const std::string& autosave) {
    if (!keep_unsaved_edits(autosave)) return false;
    if (!load_level_from_directory(level, autosave)) return false;
    clear_selection();
    abandon_drag();
    autosave_check_level(0);
    autosave_mark_unsaved();  // the level on disk is still the old one
    return true;
}
