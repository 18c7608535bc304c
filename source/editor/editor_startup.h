#pragma once
// The editor's part of start-up and shut-down.

#include <string_view>

#include "render/frame_extras.h"

// What a hot reload hands to the new instance: the world as a temporary level
// beside the executable and the editor state in the working directory.
constexpr std::string_view HOT_RELOAD_LEVEL = "_editor_temp_hotreload";
constexpr std::string_view HOT_RELOAD_STATE_FILE = "hot-reload-editor-state.txt";

// After a hot reload: resumes the hand-over (editor/hand_over.h). Otherwise reads "editor_state.txt" when it exists, loads the level it names (unless that
// is "editor_default") and starts the brush geometry service. With picking resources
// on the device the editor's frame procedures go into `extras`; otherwise they stay.
void editor_init(Frame_Extras* extras);
// Writes the editor state to "editor_state.txt", replacing the file.
void editor_save_state();
