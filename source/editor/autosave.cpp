/*
 * Writes timed copies of the world into a hidden folder per level and prunes the oldest. Each
 * editor frame, autosave_check_level notices a new load through level_load_count and resets the
 * edit counters. autosave_tick then compares the undo history's edit count with the counts at the
 * last save and the last autosave, and writes one after AUTOSAVE_INTERVAL_SECONDS of difference.
 * Folder names sort by time, so the last entry of list_autosaves is the newest.
 */
#include "editor/autosave.h"

#include <time.h>

#include <algorithm>
#include <filesystem>

#include "core/log.h"
#include "core/screen_messages.h"
#include "editor/editor_state.h"
#include "editor/editor.h"
#include "editor/undo.h"
#include "editor/level_files.h"
#include "entity/world.h"
#include "platform/file_system.h"

namespace fs = std::filesystem;

namespace {

// Names that sort by time: UTC to the second, then microseconds as seven digits.
std::string timestamp_name(const timespec& at) {
    tm utc{};
    gmtime_r(&at.tv_sec, &utc);
    char text[64];
    strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &utc);
    // Adding 1000000 to the microseconds fixes them at seven digits, so text order matches time
    // order: 42 microseconds gives "..._1000042".
    return format("%_%", text, s64(at.tv_nsec / 1000) + 1000000);
}

// When the level was last written: its folder on disk, or the build that packed it.
fs::file_time_type level_time(std::string_view level) {
    std::error_code error;
    fs::file_time_type saved = fs::last_write_time(level_save_directory(level), error);
    if (!error) return saved;
    fs::file_time_type built = fs::last_write_time(executable_directory(), error);
    // With neither time readable the level counts as oldest, so any autosave is reported as newer.
    return error ? fs::file_time_type::min() : built;
}

void notice_newer_autosave(std::string_view level) {
    std::vector<std::string> autosaves = list_autosaves(level);
    if (autosaves.empty()) return;
    std::error_code error;
    fs::file_time_type newest = fs::last_write_time(autosaves.back(), error);
    // Only the newest autosave is compared, and a failed time read gives no notice.
    if (error || newest <= level_time(level)) return;
    std::string text = format("An autosave of \"%\" is newer than the level: %", level, autosaves.back());
    log_message("%", text);
    display_message(text, 10, Color{1, 0.8f, 0.2f, 1});
}

}  // namespace

std::string new_autosave_path(std::string_view level) {
    // Two autosaves within a microsecond stay apart.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::string path = format("%/%", autosave_directory(level), timestamp_name(now));
    // Each pass adds one microsecond until the name is unused, so the new name still sorts after
    // the ones already there.
    while (directory_exists(path)) {
        now.tv_nsec += 1000;
        path = format("%/%", autosave_directory(level), timestamp_name(now));
    }
    return path;
}

std::string autosave_directory(std::string_view level) {
    std::string levels = level_save_directory(level);
    // Cuts the level name off the end of its save folder, so the autosave folder sits beside the
    // level folders under a dotted name.
    levels.resize(levels.size() - level.size());  // ".../levels/"
    return format("%.autosave/%", levels, level);
}

std::vector<std::string> list_autosaves(std::string_view level) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(autosave_directory(level), error))
        if (entry.is_directory() && !entry.path().filename().string().starts_with(".")) names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool write_autosave(std::string_view level, std::string* written, std::string_view spare) {
    if (!is_valid_level_name(level)) return false;
    std::string path = new_autosave_path(level);
    if (!write_entities(path, world.slots)) return false;
    if (written) *written = path;
    std::vector<std::string> autosaves = list_autosaves(level);
    // The fresh autosave is in the list. With 12 entries the oldest two are removed, except
    // `spare`, which stays even past the limit.
    for (size_t i = 0; i + AUTOSAVES_KEPT < autosaves.size(); i += 1)
        if (autosaves[i] != spare) remove_directory_tree(autosaves[i]);
    log_message("Autosaved level \"%\" to \"%\"", level, path);
    return true;
}

void autosave_check_level(f32 now) {
    // seen_level_load starts at ~0, so the first frame counts as a load.
    if (editor.autosave.seen_level_load == level_load_count) return;
    editor.autosave.seen_level_load = level_load_count;
    clear_undo_history();
    // Both counters take the emptied history's count, so the loaded level shows no unsaved edits
    // and no autosave is due.
    editor.autosave.saved_edits = editor.autosave.autosaved_edits = editor.undo_history.edits;
    editor.autosave.waiting = false;
    notice_newer_autosave(editor_state.loaded_level);
}

bool has_unsaved_edits() { return editor.undo_history.edits != editor.autosave.saved_edits; }

void autosave_mark_unsaved() {
    // The ~0 count keeps has_unsaved_edits true until the next save. Setting autosaved_edits to
    // the current count stops an immediate autosave.
    editor.autosave.saved_edits = ~u64(0);
    editor.autosave.autosaved_edits = editor.undo_history.edits;
}

void autosave_level_saved() {
    editor.autosave.saved_edits = editor.undo_history.edits;
    editor.autosave.waiting = false;
}

void autosave_tick(f32 now) {
    u64 edits = editor.undo_history.edits;
    // Edits back at the saved or autosaved count end the wait, so undoing to a saved state cancels
    // a pending autosave.
    if (edits == editor.autosave.saved_edits || edits == editor.autosave.autosaved_edits) {
        editor.autosave.waiting = false;
        return;
    }
    if (!editor.autosave.waiting) {
        editor.autosave.waiting = true;
        editor.autosave.waiting_since = now;
    }
    if (now - editor.autosave.waiting_since < AUTOSAVE_INTERVAL_SECONDS) return;
    editor.autosave.waiting = false;
    // On failure autosaved_edits keeps its value, so the next frame starts a new wait and the
    // write is tried again one interval later.
    if (write_autosave(editor_state.loaded_level)) editor.autosave.autosaved_edits = edits;
}
