#pragma once
// The editor's part of start-up and shut-down.

// Reads "editor_state.txt" when it exists, loads the level it names (unless that
// is "editor_default") and starts the brush geometry service.
void editor_init();
// Writes the editor state to "editor_state.txt", replacing the file.
void editor_save_state();
