/*
 * Finds, lists, loads and saves levels. Loading gathers entity files from a folder on disk or from
 * the package, keeps those under "levels/NAME/", and replaces the world with what read_entities
 * builds, counting each load in level_load_count. Saving writes each occupied slot to a hidden
 * staging folder and syncs it. The staging folder then takes the level folder's place through an
 * atomic exchange, or the old folder is moved aside when the file system cannot exchange.
 * save_level and load_level_from_files refuse names that fail is_valid_level_name.
 */
#include "editor/level_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <unordered_set>

#include "core/log.h"
#include "core/screen_messages.h"
#include "platform/package.h"
#include "editor/editor_state.h"
#include "editor/level_names.h"
#include "assets/entity_text.h"
#include "entity/world.h"
#include "platform/clock.h"
#include "platform/file_system.h"

// Empty means the default root, which is the executable directory plus "resource/".
std::string level_save_root;
u64 level_load_count = 0;

namespace {

// Calling fsync on a directory handle makes new entries and renames in it durable. This is best
// effort: a failed open returns silently and the result of fsync is not checked.
void sync_directory(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A path with no slash is relative to the working directory, so its parent is "."; "a/b/c" gives
// "a/b".
std::string parent_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// "a/b/c" gives "c"; a path with no slash is its own leaf.
std::string leaf_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string level_save_directory(std::string_view name) {
    // With the root "/x/resource/" and the name "hub" this gives "/x/resource/levels/hub". The
    // empty name gives the levels folder itself, which list_levels relies on.
    std::string root = level_save_root.empty() ? executable_directory() + "resource/" : level_save_root;
    return format("%levels/%", root, name);
}

bool is_valid_level_name(std::string_view name) {
    // A leading "." would meet the hidden folders beside the levels (staging, autosaves).
    if (name.empty() || name[0] == '.') return false;
    // Rejecting both separators keeps the name a single path component under either convention.
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) return false;
    // ".." is refused anywhere in the name, not only as a whole component. A NUL byte would cut
    // the C string handed to open and rename.
    if (name.find("..") != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
    return true;
}

std::vector<std::string> list_levels() {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    // Package entries look like "levels/NAME/FILE". substr(7) skips "levels/", and entries with no
    // further slash name no level. Each level has many files, so `seen` keeps each name once.
    for (const auto& [name, bytes] : packed_files()->files) {
        if (!starts_with(name, "levels/")) continue;
        std::string_view rest = std::string_view(name).substr(7);
        size_t slash = rest.find('/');
        if (slash == std::string_view::npos) continue;
        std::string level(rest.substr(0, slash));
        if (seen.insert(level).second) names.push_back(level);
    }
    // Levels saved beside the executable are listed too, before any rebuild packs them.
    std::error_code error;
    // The error-code overload yields no entries, rather than throwing, when the levels folder is
    // missing.
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(level_save_directory(""), error)) {
        std::string level = entry.path().filename().string();
        // Skipping invalid names also drops hidden folders such as ".hub.saving". The reserved
        // hot-reload folder is left out as well.
        if (entry.is_directory() && is_valid_level_name(level) && !is_reserved_level_name(level) && seen.insert(level).second)
            names.push_back(level);
    }
    std::sort(names.begin(), names.end());  // the package's order is its hash table's
    return names;
}

bool load_level_from_files(std::string_view name, const std::vector<std::pair<std::string, std::string_view>>& files) {
    if (!is_valid_level_name(name)) {
        log_error("Refusing to load level \"%\": a level name is one directory name not starting with \".\" and without \"/\", \"\\\" or \"..\".", name);
        return false;
    }
    std::string prefix = format("levels/%/", name);
    std::vector<Serialized_Entity> entities;
    for (const auto& [file_name, bytes] : files)
        if (starts_with(file_name, prefix)) entities.push_back({file_name, bytes});
    // The loaded level name is set before the world is replaced.
    editor_state.loaded_level = std::string(name);
    replace_world(read_entities(entities));
    level_load_count += 1;
    log_message("Loaded level \"%\" from % entity files", name, entities.size());
    return true;
}

bool load_level(std::string_view name) {
    // The saved folder wins over the packed copy, which may be older than the last save.
    std::string saved = level_save_directory(name);
    // An invalid name skips the folder check so no path is built from it. The package branch
    // follows, and load_level_from_files refuses the name there.
    if (is_valid_level_name(name) && directory_exists(saved)) {
        if (!load_level_from_directory(name, saved)) return false;
        log_message("Level \"%\" came from the folder \"%\"", name, saved);
        return true;
    }
    std::vector<std::pair<std::string, std::string_view>> files;
    // `found` is not checked, because the names come from the package's own listing.
    for (const std::string& file_name : list_packed_files(format("levels/%/", name))) {
        bool found = false;
        std::string_view bytes = find_packed_file(file_name, &found);
        files.push_back({file_name, bytes});
    }
    if (!load_level_from_files(name, files)) return false;
    log_message("Level \"%\" came from the package", name);
    return true;
}

bool load_level_from_directory(std::string_view name, const std::string& directory) {
    std::error_code error;
    std::vector<std::string> names, contents;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(directory, error)) {
        // Subfolders and other non-regular entries are skipped.
        if (!entry.is_regular_file()) continue;
        std::string bytes;
        if (!read_entire_file(entry.path().string(), &bytes)) {
            log_error("Could not read the entity file \"%\"; the level was not loaded.", entry.path().string());
            return false;
        }
        // Names are rewritten under "levels/NAME/" so the prefix filter in load_level_from_files
        // keeps them, whatever folder they came from.
        names.push_back(format("levels/%/%", name, entry.path().filename().string()));
        contents.push_back(std::move(bytes));
    }
    if (error) {
        log_error("Could not list the level folder \"%\": %", directory, error.message());
        return false;
    }
    // Views are made only after `contents` stops growing. A vector reallocation moves the strings,
    // and short strings keep their bytes inline, so a view taken earlier could dangle.
    std::vector<std::pair<std::string, std::string_view>> files;
    for (size_t i = 0; i < names.size(); i += 1) files.push_back({names[i], contents[i]});
    return load_level_from_files(name, files);
}

bool write_entities(const std::string& path, const std::vector<Slot>& slots) {
    std::string parent = parent_of(path);
    std::string leaf = leaf_of(path);
    if (!create_directories(parent)) {
        log_error("Could not create the directory \"%\"; the level was not saved.", parent);
        return false;
    }
    // The new files go into a hidden sibling that replaces the level in one step.
    std::string staging = format("%/.%.saving", parent, leaf);
    // Removes whatever an interrupted earlier save left behind.
    remove_directory_tree(staging);
    if (!create_directories(staging)) {
        log_error("Could not create the directory \"%\"; the level was not saved.", staging);
        return false;
    }
    std::string text;
    for (u64 id = 0; id < slots.size(); id += 1) {
        const Slot& slot = slots[id];
        if (!slot.occupied) continue;
        text.clear();
        // A slot that write_entity_text declines is left out without failing the save.
        if (!write_entity_text(&text, id, slot)) continue;
        // Each file is named after its slot and generation: slot 12 with generation 3 becomes
        // "12_3.txt".
        std::string file = format("%/%_%.txt", staging, id, slot.gen);
        if (!write_file_synced(file, text)) {
            log_error("Could not write \"%\"; the level \"%\" on disk was left as it was.", file, path);
            // The level folder has not been touched yet, so dropping the staging folder undoes
            // everything.
            remove_directory_tree(staging);
            return false;
        }
    }
    // The files become durable before the rename makes them visible as the level.
    sync_directory(staging);

    // On a first save there is nothing to replace, so a plain rename suffices.
    if (!directory_exists(path)) {
        if (::rename(staging.c_str(), path.c_str()) != 0) {
            log_error("Could not move the saved level into \"%\".", path);
            remove_directory_tree(staging);
            return false;
        }
    } else if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        remove_directory_tree(staging);  // now holds the previous files
    } else {
        // No atomic exchange on this file system: move the old level aside first.
        std::string previous = format("%/.%.previous", parent, leaf);
        remove_directory_tree(previous);
        if (::rename(path.c_str(), previous.c_str()) != 0) {
            log_error("Could not replace the level in \"%\".", path);
            remove_directory_tree(staging);
            return false;
        }
        if (::rename(staging.c_str(), path.c_str()) != 0) {
            ::rename(previous.c_str(), path.c_str());
            log_error("Could not replace the level in \"%\".", path);
            return false;
        }
        remove_directory_tree(previous);
    }
    // Makes the renames themselves durable in the folder that holds the levels.
    sync_directory(parent);
    return true;
}

bool save_level() {
    u64 start = clock_now_ns();
    const std::string& name = editor_state.loaded_level;
    if (!is_valid_level_name(name)) {
        log_error("Refusing to save level \"%\": a level name is one directory name not starting with \".\" and without \"/\", \"\\\" or \"..\".", name);
        return false;
    }
    // Slot indices become the entity ids in the file names.
    bool ok = write_entities(level_save_directory(name), world.slots);
    f64 milliseconds = seconds_between(start, clock_now_ns()) * 1000.0;
    if (ok) {
        std::string text = format("level saved, took %ms", milliseconds);
        log_message("%", text);
        display_message(text, 2.0f, Color{0, 0, 0.9f, 1});
    }
    else display_message("level NOT saved, see the log", 2.0f, Color{1, 0.1f, 0.1f, 1});
    return ok;
}
