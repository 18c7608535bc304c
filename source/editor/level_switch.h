#pragma once
// Loading another level or an autosave in the editor: unsaved edits go to an
// autosave of their level first (the load is refused when that fails), and the
// selection is cleared so the gizmo does not land on whatever now sits at the old index.
#include <string>
#include <string_view>

bool editor_load_level(std::string_view name);
// The autosave folder becomes the world of `level`.
bool editor_restore_autosave(std::string_view level, const std::string& autosave);
