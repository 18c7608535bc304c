/*
 * Checks the names a designer types for "save as". It trims blanks, reserves the hot-reload name,
 * looks for an existing level on disk or in the package, and combines these into a refusal message
 * that is empty when saving may proceed.
 */
#include "editor/level_names.h"

#include "core/log.h"
#include "editor/editor_startup.h"
#include "editor/editor_state.h"
#include "editor/level_files.h"
#include "platform/file_system.h"
#include "platform/package.h"

std::string trimmed_level_name(std::string_view text) {
    constexpr std::string_view BLANKS = " \t\r\n";
    size_t first = text.find_first_not_of(BLANKS);
    if (first == std::string_view::npos) return {};
    // For example, "  hub \r\n" becomes "hub"; text made only of blanks gives an empty string.
    return std::string(text.substr(first, text.find_last_not_of(BLANKS) - first + 1));
}

bool is_reserved_level_name(std::string_view name) { return name == HOT_RELOAD_LEVEL; }

bool level_exists(std::string_view name) {
    if (!is_valid_level_name(name)) return false;
    // Either source counts: a saved folder, or at least one packed file under "levels/NAME/".
    return directory_exists(level_save_directory(name)) || !list_packed_files(format("levels/%/", name)).empty();
}

std::string save_as_refusal(std::string_view name, bool replace) {
    if (!is_valid_level_name(name))
        return format("\"%\" is not a level name: one folder name, not starting with \".\", without \"/\", \"\\\" or \"..\"", name);
    if (is_reserved_level_name(name)) return format("\"%\" is kept for the hot reload's hand-over; choose another name", name);
    // Saving under the loaded level's own name replaces it without needing `replace`.
    if (!replace && name != editor_state.loaded_level && level_exists(name))
        return format("a level \"%\" exists; choose \"save as % (replace)\" to replace it", name, name);
    return {};
}
