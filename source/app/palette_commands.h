#pragma once
// The palette's commands, built afresh every frame from three providers so that
// the list follows the mode, the selection and the levels on disk.
#include <string>
#include <string_view>
#include <vector>

#include "app/palette.h"
#include "core/math.h"

// Creating entities and colouring the selected brushes; with a selection, one
// information line per saved member of each entity that refers to it.
std::vector<Command> editor_commands();
// In the editor only: the level entries when the text begins with "level" or
// "lvl", otherwise "level", "save level", "save as" and the loaded level's autosaves.
std::vector<Command> level_commands(std::string_view text);
// Mode switch, fullscreen, vertical sync, the key map ("keys") and exit.
std::vector<Command> global_commands();
// The three providers in their order.
std::vector<Command> gather_commands(std::string_view text);

// The text up to its first blank; "level" when it has none (but "lvl" alone stays "lvl").
std::string level_keyword(std::string_view text);
bool offers_level_entries(std::string_view text);
// Where the two "make" commands place things: the ray meets y = 0 (the origin when
// the ray runs level), each coordinate truncated to a multiple of 0.5.
Vector3 ground_point(const Ray& center_ray);
