#pragma once
// Undo and redo of editor edits. An edit is recorded as the records of the entities
// it touched, before and after; one step undoes or redoes them all at once. The
// history is limited by the memory its records hold and emptied when another level
// is loaded.
#include <span>
#include <string>
#include <vector>

#include "entity/world.h"

// One slot as it was: live or not, its generation, and a deep copy of its record.
struct Entity_Record {
    u64 id = 0;
    Slot slot;
};

struct Undo_Step {
    std::string name;
    std::vector<Entity_Record> before, after;
    u64 bytes = 0;  // what the records hold, for the memory limit
};

constexpr u64 DEFAULT_UNDO_MEMORY_LIMIT = 64ull << 20;

struct Undo_History {
    std::vector<Undo_Step> steps;  // oldest first
    size_t applied = 0;            // steps[0 .. applied) are done; the rest can be redone
    u64 bytes = 0;
    u64 memory_limit = DEFAULT_UNDO_MEMORY_LIMIT;
    u64 edits = 0;  // counts every recorded, undone or redone step: "something changed"
};


// The current state of each slot (a pending creation counts as live).
std::vector<Entity_Record> capture_entity_records(std::span<const u64> ids);
std::vector<Entity_Record> capture_entity_records(std::span<const Generic_Entity_Reference> entities);
// Slots that held nothing before an edit that creates entities in them.
std::vector<Entity_Record> not_live_records(std::span<const Generic_Entity_Reference> entities);
// Records an edit as one step: `before` as captured ahead of it; the slots are
// captured again now as the state after. An edit that changed nothing is dropped.
// The steps that could be redone are dropped.
void record_edit(std::string_view name, std::vector<Entity_Record>&& before);
// Both return false when there is nothing to undo or redo.
bool undo_step();
bool redo_step();
void clear_undo_history();
void free_entity_records(std::vector<Entity_Record>* records);
