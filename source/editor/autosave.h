#pragma once
// Autosave: while the level has unsaved edits, a copy of it goes every two minutes
// into "levels/.autosave/NAME/TIME" beside the level folders (the packer skips
// hidden folders), keeping the last ten; the level itself is never written. When a
// level is loaded its undo history is emptied and a notice tells of an autosave
// newer than the level.
#include <string>
#include <string_view>
#include <vector>

#include "core/types.h"

constexpr f32 AUTOSAVE_INTERVAL_SECONDS = 120;
constexpr size_t AUTOSAVES_KEPT = 10;

struct Autosave_State {
    u64 seen_level_load = ~u64(0);
    u64 saved_edits = 0;       // the undo history's edit count when the level was last saved or loaded
    u64 autosaved_edits = 0;   // ... when it was last autosaved
    bool waiting = false;      // unsaved edits are waiting for their autosave
    f32 waiting_since = 0;
};


std::string autosave_directory(std::string_view level);
// The autosaves of a level, oldest first (their names sort by time).
std::vector<std::string> list_autosaves(std::string_view level);
// A new folder name in the level's autosaves, sorting after the ones there.
std::string new_autosave_path(std::string_view level);
// Writes the world as an autosave of the level (its folder into `written`) and drops
// all but the newest ten, never `spare`.
bool write_autosave(std::string_view level, std::string* written = nullptr, std::string_view spare = {});

// Called every editor frame: notices a newly loaded level.
void autosave_check_level(f32 now);
void autosave_level_saved();
// The world differs from the level as last saved or loaded.
bool has_unsaved_edits();
// The world did not come from the saved level (a hot reload's hand-over) and has
// its autosave already.
void autosave_mark_unsaved();
// Called every editor frame: writes an autosave when one is due.
void autosave_tick(f32 now);
