/*
 * Keeps the global slot array of entities and its creation queue. create_entity reserves an id and
 * queues an initialised record under world_lock, and apply_pending_creations later moves queued
 * records into slots in queue order. Destroying bumps a slot's generation so older handles stop
 * resolving. Arrays and brushes inside records are deep-copied or released by walking type
 * descriptors, and that walk backs duplication, snapshots and world replacement. Reference
 * searches scan the direct members of every live entity.
 */
#include "entity/world.h"

#include <cstdlib>
#include <cstring>

#include "core/assert.h"
#include "core/strings.h"

World& world = *new World;

namespace {

u8* member_address(void* record, const Type_Member& member) { return static_cast<u8*>(record) + member.offset; }

// Takes no lock itself; its only caller, apply_pending_creations, already holds world_lock.
std::string describe_queue() {
    std::string text;
    for (const Create_Entity& c : world.pending_creations)
        text += format("[%: %] ", c.id, c.storage.type ? c.storage.type->name : std::string_view("none"));
    return text;
}

}  // namespace

// Expects `record` to be a bitwise copy of another record, and replaces each owned pointer with a
// fresh copy. Brushes go through brush_copy, arrays are malloc'd and memcpy'd, and nested structs
// without a special kind are recursed into. Example: an array of 3 Vector3 copies 3 × 12 = 36
// bytes. Reference and asset members are left as they are.
void copy_owned_data(const Type_Descriptor* type, void* record) {
    for (const Type_Member& member : type->members) {
        u8* at = member_address(record, member);
        const Type_Descriptor* t = member.type;
        if (t->special == Type_Special::Brush) {
            Brush* brush = reinterpret_cast<Brush*>(at);
            *brush = brush_copy(*brush);
        } else if (t->kind == Type_Kind::Array) {
            // Growable arrays and views share the (count, data) prefix.
            auto* view = reinterpret_cast<Array_View<u8>*>(at);
            if (view->data && view->count > 0) {
                size_t bytes = size_t(view->count) * t->target->size;
                u8* copy = static_cast<u8*>(std::malloc(bytes));
                if (!copy) std::abort();
                std::memcpy(copy, view->data, bytes);
                view->data = copy;
                // A growable copy owns exactly `count` elements, so capacity is trimmed to match.
                if (!t->array_is_view) reinterpret_cast<Array<u8>*>(at)->capacity = view->count;
            } else {
                *view = {};
                if (!t->array_is_view) reinterpret_cast<Array<u8>*>(at)->capacity = 0;
            }
        } else if (t->kind == Type_Kind::Struct && t->special == Type_Special::None) {
            copy_owned_data(t, at);
        }
    }
}

// Leaves every array empty with capacity 0, so a second call on the same record only frees null
// pointers.
void free_owned_data(const Type_Descriptor* type, void* record) {
    for (const Type_Member& member : type->members) {
        u8* at = member_address(record, member);
        const Type_Descriptor* t = member.type;
        if (t->special == Type_Special::Brush) {
            brush_free(reinterpret_cast<Brush*>(at));
        } else if (t->kind == Type_Kind::Array) {
            auto* view = reinterpret_cast<Array_View<u8>*>(at);
            std::free(view->data);
            *view = {};
            if (!t->array_is_view) reinterpret_cast<Array<u8>*>(at)->capacity = 0;
        } else if (t->kind == Type_Kind::Struct && t->special == Type_Special::None) {
            free_owned_data(t, at);
        }
    }
}

// Unoccupied slots are freed too; destroy_entity_typed already emptied their arrays, so this frees
// nothing twice.
void free_slots(std::vector<Slot>* slots) {
    for (Slot& slot : *slots)
        if (slot.data.type) free_owned_data(slot.data.type, &slot.data.data);
    slots->clear();
}

// The record is initialised outside the lock. The id is the first unoccupied slot at or after
// free_slot_hint, or an index past the end when none is free, and gen is the slot's current
// generation or 0 for a new index. Example: 5 slots with slot 2 free and hint 0 give id 2 and hint
// 3; the next call scans 3 and 4, gets id 5 and hint 6; the one after gets id 6 with no scan.
Generic_Entity_Reference create_entity(const Type_Descriptor* type) {
    Entity_Storage storage;
    storage.type = type;
    initialize_record(type, &storage.data);

    u64 id = 0, gen = 0;
    {
        std::lock_guard<std::mutex> guard(world.world_lock);
        u64 count = world.slots.size();
        id = world.free_slot_hint;
        // When the hint is already past the end, no scan runs and the id is the hint itself, one
        // past the previous new id.
        if (id < count) {
            while (id < count && world.slots[id].occupied) id += 1;
        }
        if (id < count) gen = world.slots[id].gen;
        world.pending_creations.push_back({id, storage});
        world.free_slot_hint = id + 1;
    }
    return {type, id, gen};
}

// Matches on id only; the generation and type are not compared.
void* get_queued_entity(Generic_Entity_Reference reference) {
    std::lock_guard<std::mutex> guard(world.world_lock);
    for (Create_Entity& c : world.pending_creations)
        if (c.id == reference.id) return &c.storage.data;
    return nullptr;
}

// Out-of-range, free or stale references are ignored; bumping gen makes every existing handle to
// the slot stop resolving through get_entity.
void destroy_entity_typed(Generic_Entity_Reference reference, bool compare_type) {
    if (reference.id >= world.slots.size()) return;
    Slot& slot = world.slots[reference.id];
    if (!slot.occupied || slot.gen != reference.gen) return;
    if (compare_type && slot.data.type != reference.type) return;
    slot.occupied = false;
    slot.gen += 1;
    world.version += 1;
    // The record stays; the arrays it owned go with it.
    if (slot.data.type) free_owned_data(slot.data.type, &slot.data.data);
}

void destroy_entity(Generic_Entity_Reference reference) { destroy_entity_typed(reference, true); }

// Applies creations in queue order. A reused slot takes the queued record, and its generation,
// left by the last destroy, equals the gen create_entity returned. New ids must arrive exactly at
// the current end, which holds because create_entity handed them out consecutively past the end.
// The version only advances when something was queued, and resetting the hint lets the next frame
// scan from slot 0 again.
void apply_pending_creations() {
    std::lock_guard<std::mutex> guard(world.world_lock);
    for (Create_Entity& creation : world.pending_creations) {
        u64 count = world.slots.size();
        if (creation.id < count) {
            Slot& slot = world.slots[creation.id];
            if (slot.occupied) {
                assertion_failed(format("Trying to overwrite entity of type % at index %, count %\nCreated entites: %",
                                        slot.data.type ? slot.data.type->name : std::string_view("none"), creation.id, count, describe_queue()),
                                 QM_HERE);
            }
            slot.data = creation.storage;
            slot.occupied = true;
        } else {
            if (creation.id != count) {
                assertion_failed(format("Trying to create entitiy in slot % but renturned empty slot is %", creation.id, count),
                                 QM_HERE);
            }
            Slot slot;
            slot.data = creation.storage;
            slot.occupied = true;
            world.slots.push_back(slot);
        }
    }
    if (!world.pending_creations.empty()) world.version += 1;
    world.pending_creations.clear();
    world.free_slot_hint = 0;
}

// Compares the descriptor pointer exactly and hands out each slot's current generation.
std::vector<Generic_Entity_Reference> entities_of_type(const Type_Descriptor* type) {
    std::vector<Generic_Entity_Reference> result;
    for (u64 id = 0; id < world.slots.size(); id += 1) {
        const Slot& slot = world.slots[id];
        if (slot.occupied && slot.data.type == type) result.push_back({type, id, slot.gen});
    }
    return result;
}

namespace {

// Calls visit(referrer, referenced) for every entity reference member of every live entity.
template <typename Visit>
void for_each_reference(bool owned_only, Visit visit) {
    // Free and typeless slots are skipped, and only direct members are read, so references inside
    // nested structs or arrays are not visited.
    for (u64 id = 0; id < world.slots.size(); id += 1) {
        Slot& slot = world.slots[id];
        if (!slot.occupied || !slot.data.type) continue;
        for (const Type_Member& member : slot.data.type->members) {
            if (!is_entity_reference_type(member.type)) continue;
            if (owned_only && !member_has_note(member, NOTE_OWNED)) continue;
            Generic_Entity_Reference value;
            std::memcpy(&value, reinterpret_cast<u8*>(&slot.data.data) + member.offset, sizeof value);
            visit(Generic_Entity_Reference{slot.data.type, id, slot.gen}, value);
        }
    }
}

}  // namespace

// All of type, id and gen must match; an entity holding two such references is listed twice.
std::vector<Generic_Entity_Reference> find_referrers(Generic_Entity_Reference target, bool owned_only) {
    std::vector<Generic_Entity_Reference> result;
    for_each_reference(owned_only, [&](Generic_Entity_Reference referrer, Generic_Entity_Reference value) {
        if (value.type == target.type && value.id == target.id && value.gen == target.gen) result.push_back(referrer);
    });
    return result;
}

// The outer vector grows to the slot count but never shrinks, and entries past the slot count are
// still cleared. References that are out of range, stale, or whose type differs from the slot's
// are dropped.
void index_referrers(std::vector<std::vector<Generic_Entity_Reference>>* by_target) {
    if (by_target->size() < world.slots.size()) by_target->resize(world.slots.size());
    for (auto& list : *by_target) list.clear();
    for_each_reference(false, [&](Generic_Entity_Reference referrer, Generic_Entity_Reference value) {
        if (value.id >= world.slots.size()) return;
        const Slot& target = world.slots[value.id];
        if (target.occupied && target.gen == value.gen && target.data.type == value.type) (*by_target)[value.id].push_back(referrer);
    });
}

// Returns an empty reference when the source does not resolve or the handle has no type.
Generic_Entity_Reference duplicate_entity(Generic_Entity_Reference reference) {
    void* source = get_entity(reference);
    if (!source || !reference.type) return {};
    // The source's type comes from its slot or queue entry, not from the handle.
    const Type_Descriptor* type = reference.type;
    // A queued source is not in an occupied slot, so the handle's type is used for it.
    if (reference.id < world.slots.size() && world.slots[reference.id].occupied) type = world.slots[reference.id].data.type;
    // Copied out first: the source may itself be queued, and creating the copy
    // changes the queue.
    Entity_Data record;
    // The record is staged in an Entity_Data buffer, so type->size must fit it.
    std::memcpy(&record, source, type->size);
    Generic_Entity_Reference copy = create_entity(type);
    // The copy is still queued, so this resolves through get_queued_entity until the next
    // apply_pending_creations.
    void* destination = get_entity(copy);
    std::memcpy(destination, &record, type->size);
    // The copy owns its arrays, so destroying either entity never frees the other's.
    copy_owned_data(type, destination);
    return copy;
}

// The vector copy is shallow; each occupied slot then gets its own arrays, so later edits or
// destroys in the world never touch the snapshot.
World_Snapshot take_world_snapshot() {
    World_Snapshot snapshot;
    snapshot.slots = world.slots;
    // Free slots own nothing: destroying an entity released its arrays.
    for (Slot& slot : snapshot.slots)
        if (slot.occupied && slot.data.type) copy_owned_data(slot.data.type, &slot.data.data);
    return snapshot;
}

namespace {

// Queued records are released and their reserved ids abandoned; resetting the hint lets the next
// creation scan from slot 0.
void drop_pending_creations() {
    std::lock_guard<std::mutex> guard(world.world_lock);
    for (Create_Entity& c : world.pending_creations)
        if (c.storage.type) free_owned_data(c.storage.type, &c.storage.data);
    world.pending_creations.clear();
    world.free_slot_hint = 0;
}

}  // namespace

// The snapshot is left empty; its arrays now belong to the world.
void restore_world_snapshot(World_Snapshot* snapshot) {
    replace_world(std::move(snapshot->slots));
    snapshot->slots.clear();
}

// Queued creations are dropped before the old slots are freed, so none of them can land in the
// replacement world.
void replace_world(std::vector<Slot>&& slots) {
    drop_pending_creations();
    free_slots(&world.slots);
    world.slots = std::move(slots);
    world.version += 1;
}
