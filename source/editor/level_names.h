#pragma once
// Names a designer types for a level ("save as NAME"): trimmed, checked against the
// names the editor keeps for itself, and against the levels that already exist.
#include <string>
#include <string_view>

// The text without blanks at either end.
std::string trimmed_level_name(std::string_view text);
// Names the editor uses for its own folders beside the levels (the hot-reload hand-over).
bool is_reserved_level_name(std::string_view name);
// A level of that name is saved beside the executable or packed.
bool level_exists(std::string_view name);
// Why the world cannot be saved as `name` (already trimmed); empty when it can. A
// level other than the loaded one is replaced only when `replace` says so.
std::string save_as_refusal(std::string_view name, bool replace);
