/*
 * Keeps the editor's undo history as before and after snapshots of entity slots.
 * capture_entity_records deep-copies slots, or pending creations, into Entity_Records. record_edit
 * captures the same ids again after the edit and drops the edit if nothing changed. Otherwise it
 * discards the redoable tail, appends the step and trims the oldest steps to the memory limit.
 * undo_step and redo_step land pending creations, then restore one step's before or after records.
 * Records own their copied arrays, and restore copies them again, so applying a step leaves it
 * intact for later reuse.
 */
#include "editor/undo.h"

#include <cstring>

#include "core/log.h"
#include "editor/editor.h"

// Never destroyed, like the world: its records own arrays that no destructor frees.
namespace {

// Sums the heap bytes a record owns through its type description. A brush counts planes and
// colours, an array counts its length times the element size, and a plain struct recurses; any
// other member, strings included, adds nothing.
u64 owned_bytes(const Type_Descriptor* type, const void* record) {
    u64 bytes = 0;
    for (const Type_Member& member : type->members) {
        const u8* at = static_cast<const u8*>(record) + member.offset;
        const Type_Descriptor* t = member.type;
        if (t->special == Type_Special::Brush) {
            const Brush* brush = reinterpret_cast<const Brush*>(at);
            bytes += u64(brush->planes.count) * (sizeof(Plane) + sizeof(Color));
        } else if (t->kind == Type_Kind::Array) {
            // Any array is read through the same view layout; only its count is used, scaled by
            // the target type's size.
            bytes += u64(reinterpret_cast<const Array_View<u8>*>(at)->count) * t->target->size;
        } else if (t->kind == Type_Kind::Struct && t->special == Type_Special::None) {
            bytes += owned_bytes(t, at);
        }
    }
    return bytes;
}

u64 records_bytes(const std::vector<Entity_Record>& records) {
    u64 bytes = 0;
    // Each record counts its own size plus what its record owns; an empty or untyped slot counts
    // only sizeof.
    for (const Entity_Record& r : records) bytes += sizeof r + (r.slot.occupied && r.slot.data.type ? owned_bytes(r.slot.data.type, &r.slot.data.data) : 0);
    return bytes;
}

Entity_Record capture_one(u64 id) {
    Entity_Record record{id, Slot{}};
    // An id past the end of the slots starts from a default Slot.
    if (id < world.slots.size()) {
        record.slot.gen = world.slots[id].gen;
        if (world.slots[id].occupied) record.slot = world.slots[id];
    }
    // An entity created this frame is still in pending_creations. Its storage stands in as the
    // live record while keeping the slot's generation, and a later matching creation overwrites an
    // earlier one.
    if (!record.slot.occupied)
        for (const Create_Entity& creation : world.pending_creations)
            if (creation.id == id) {
                record.slot.data = creation.storage;
                record.slot.occupied = true;
            }
    // Owned arrays are deep-copied so the record stays valid whatever the world later does with
    // them; otherwise the data is zeroed.
    if (record.slot.occupied && record.slot.data.type) copy_owned_data(record.slot.data.type, &record.slot.data.data);
    else record.slot.data = {};
    return record;
}

// Compares member by member rather than memcmp on the whole record, because copies own different
// array pointers. Brushes are compared by plane and colour contents, and their cache is ignored.
bool same_records(const Entity_Record& a, const Entity_Record& b) {
    if (a.id != b.id || a.slot.occupied != b.slot.occupied) return false;
    if (!a.slot.occupied) return true;
    if (a.slot.gen != b.slot.gen || a.slot.data.type != b.slot.data.type) return false;
    const Type_Descriptor* type = a.slot.data.type;
    for (const Type_Member& member : type->members) {
        const u8* x = reinterpret_cast<const u8*>(&a.slot.data.data) + member.offset;
        const u8* y = reinterpret_cast<const u8*>(&b.slot.data.data) + member.offset;
        if (member.type->special == Type_Special::Brush) {
            const Brush* p = reinterpret_cast<const Brush*>(x);
            const Brush* q = reinterpret_cast<const Brush*>(y);
            if (p->planes.count != q->planes.count) return false;
            if (p->planes.count && (std::memcmp(p->planes.data, q->planes.data, sizeof(Plane) * size_t(p->planes.count)) != 0 ||
                                    std::memcmp(p->colors.data, q->colors.data, sizeof(Color) * size_t(p->colors.count)) != 0))
                return false;
        } else if (member.type->kind == Type_Kind::Array || member.type->kind == Type_Kind::String) {
            continue;  // no editor edit changes these
        } else if (std::memcmp(x, y, member.type->size) != 0) {
            return false;
        }
    }
    return true;
}

// Puts the slot back as recorded; a slot that was not live is emptied and its
// generation advanced, so references to what stood there go stale.
void restore(const Entity_Record& record) {
    // A record past the end matters only if it was live; the slot array then grows to hold it.
    if (record.id >= world.slots.size()) {
        if (!record.slot.occupied) return;
        world.slots.resize(record.id + 1);
    }
    Slot& slot = world.slots[record.id];
    // The slot owns its current arrays, so they are freed before being overwritten.
    if (slot.occupied && slot.data.type) free_owned_data(slot.data.type, &slot.data.data);
    if (record.slot.occupied) {
        // The recorded generation comes back too, so references made before the edit resolve
        // again.
        slot = record.slot;
        copy_owned_data(slot.data.type, &slot.data.data);  // the step keeps its own copy
    } else if (slot.occupied) {
        slot.occupied = false;
        slot.gen += 1;
    }
    world.version += 1;
}

// Drops whole steps from the front until the total fits. applied moves down with them, so it still
// counts the same done steps.
void drop_oldest_until_within_limit() {
    // This can drop the step just recorded when it alone exceeds the limit, leaving the history
    // empty.
    while (editor.undo_history.bytes > editor.undo_history.memory_limit && !editor.undo_history.steps.empty()) {
        Undo_Step& oldest = editor.undo_history.steps.front();
        editor.undo_history.bytes -= oldest.bytes;
        free_entity_records(&oldest.before);
        free_entity_records(&oldest.after);
        editor.undo_history.steps.erase(editor.undo_history.steps.begin());
        if (editor.undo_history.applied > 0) editor.undo_history.applied -= 1;
    }
}

}  // namespace

// Frees each live record's owned arrays, then clears the vector, so the same records cannot be
// freed twice.
void free_entity_records(std::vector<Entity_Record>* records) {
    for (Entity_Record& r : *records)
        if (r.slot.occupied && r.slot.data.type) free_owned_data(r.slot.data.type, &r.slot.data.data);
    records->clear();
}

std::vector<Entity_Record> capture_entity_records(std::span<const u64> ids) {
    std::vector<Entity_Record> records;
    records.reserve(ids.size());
    for (u64 id : ids) records.push_back(capture_one(id));
    return records;
}

std::vector<Entity_Record> capture_entity_records(std::span<const Generic_Entity_Reference> entities) {
    std::vector<u64> ids;
    for (const Generic_Entity_Reference& e : entities) ids.push_back(e.id);
    return capture_entity_records(ids);
}

// Default slots, so undoing the creating edit empties these slots and advances their generation.
std::vector<Entity_Record> not_live_records(std::span<const Generic_Entity_Reference> entities) {
    std::vector<Entity_Record> records;
    for (const Generic_Entity_Reference& e : entities) records.push_back({e.id, Slot{}});
    return records;
}

void record_edit(std::string_view name, std::vector<Entity_Record>&& before) {
    std::vector<u64> ids;
    for (const Entity_Record& r : before) ids.push_back(r.id);
    std::vector<Entity_Record> after = capture_entity_records(ids);
    bool changed = false;
    // before and after hold the same ids in the same order, so they compare pairwise; the loop
    // stops at the first difference.
    for (size_t i = 0; i < before.size() && !changed; i += 1) changed = !same_records(before[i], after[i]);
    if (!changed) {
        free_entity_records(&before);
        free_entity_records(&after);
        return;
    }
    // Steps from applied onward were undone; a new edit discards them and frees their records.
    while (editor.undo_history.steps.size() > editor.undo_history.applied) {
        Undo_Step& undone = editor.undo_history.steps.back();
        editor.undo_history.bytes -= undone.bytes;
        free_entity_records(&undone.before);
        free_entity_records(&undone.after);
        editor.undo_history.steps.pop_back();
    }
    Undo_Step step;
    step.name = std::string(name);
    // The name's length also counts toward the limit.
    step.bytes = records_bytes(before) + records_bytes(after) + step.name.size();
    step.before = std::move(before);
    step.after = std::move(after);
    editor.undo_history.bytes += step.bytes;
    editor.undo_history.steps.push_back(std::move(step));
    editor.undo_history.applied = editor.undo_history.steps.size();
    editor.undo_history.edits += 1;
    log_message("Edit: %", name);
    // Trimming runs after the push, so an oversized new step is itself dropped and applied falls
    // back to 0.
    drop_oldest_until_within_limit();
}

bool undo_step() {
    if (editor.undo_history.applied == 0) return false;
    // Creations of this frame are not in the slots yet; they land first.
    apply_pending_creations();
    // steps[applied - 1] is the most recent step that is done.
    const Undo_Step& step = editor.undo_history.steps[editor.undo_history.applied - 1];
    // Records are restored in capture order.
    for (const Entity_Record& r : step.before) restore(r);
    editor.undo_history.applied -= 1;
    editor.undo_history.edits += 1;
    log_message("Undo: %", step.name);
    return true;
}

bool redo_step() {
    if (editor.undo_history.applied >= editor.undo_history.steps.size()) return false;
    apply_pending_creations();
    // steps[applied] is the first step that was undone.
    const Undo_Step& step = editor.undo_history.steps[editor.undo_history.applied];
    for (const Entity_Record& r : step.after) restore(r);
    editor.undo_history.applied += 1;
    editor.undo_history.edits += 1;
    log_message("Redo: %", step.name);
    return true;
}

// Frees every step's records; memory_limit and edits keep their values.
void clear_undo_history() {
    for (Undo_Step& step : editor.undo_history.steps) {
        free_entity_records(&step.before);
        free_entity_records(&step.after);
    }
    editor.undo_history.steps.clear();
    editor.undo_history.applied = 0;
    editor.undo_history.bytes = 0;
}
