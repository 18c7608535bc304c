#pragma once
// Levels: one packed directory "levels/NAME/" per level holding one entity file per
// entity; the editor saves them beside the executable under "resource/levels/NAME".
#include <string>
#include <string_view>
#include <vector>

#include "entity/entity_types.h"

// Where levels are saved: executable directory + "resource/" unless a test moves it.
extern std::string level_save_root;
std::string level_save_directory(std::string_view name);

// A level name is one directory name: not empty, not starting with "." (hidden
// folders beside the levels) and without "/", "\", ".." or a NUL byte.
bool is_valid_level_name(std::string_view name);

// The levels by name: the packed ones and those saved beside the executable.
std::vector<std::string> list_levels();
// Counts the levels loaded into the world, so that editors see when another arrives.
extern u64 level_load_count;
// From the folder beside the executable when there is one, else from the package;
// the log says which.
bool load_level(std::string_view name);
// Builds the world from entity files whose names start with "levels/NAME/".
bool load_level_from_files(std::string_view name, const std::vector<std::pair<std::string, std::string_view>>& files);
// Builds the world as the level `name` from the entity files of a folder on disk
// (an autosave, a hand-over); the world is untouched when a file cannot be read.
bool load_level_from_directory(std::string_view name, const std::string& directory);
bool save_level();
// Writes the occupied slots to `path`, replacing the directory only once every
// file is written, so the old or the new level is always complete on disk.
bool write_entities(const std::string& path, const std::vector<Slot>& slots);
