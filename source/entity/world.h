#pragma once
// The world: one slot array of entities with generation counters, and a queue of
// creations that the main loop applies once per frame.
#include <deque>
#include <mutex>
#include <vector>

#include "entity/entity_types.h"

struct Create_Entity {
    u64 id = 0;
    Entity_Storage storage;
};

struct World {
    std::vector<Slot> slots;  // index = entity id
    // A deque, so that a queued entity stays where it is while other creations
    // (from any thread) join the queue behind it.
    std::deque<Create_Entity> pending_creations;
    u64 free_slot_hint = 0;
    std::mutex world_lock;  // guards pending_creations and free_slot_hint
    // Advances whenever entities appear or go (flush, destroy, load, restore), so
    // that derived lists know when to rebuild.
    u64 version = 0;
};

// Never destroyed: the process ends without tearing the world down.
extern World& world;

// A copy of the slots taken when play starts; it owns its own arrays.
struct World_Snapshot {
    std::vector<Slot> slots;
};

Generic_Entity_Reference create_entity(const Type_Descriptor* type);
template <typename T>
Entity_Reference<T> create_entity() {
    return typed_reference<T>(create_entity(TYPE_OF<T>));
}

// An entity still in the creation queue, looked up under world_lock; or null.
void* get_queued_entity(Generic_Entity_Reference reference);
// The entity's data, or null. The reference's type is not compared.
inline void* get_entity(Generic_Entity_Reference reference) {
    if (reference.id < world.slots.size()) {
        Slot& slot = world.slots[reference.id];
        if (slot.occupied && slot.gen == reference.gen) return &slot.data.data;
    }
    return get_queued_entity(reference);
}
template <typename T>
T* get_entity(Entity_Reference<T> reference) {
    return static_cast<T*>(get_entity(Generic_Entity_Reference(reference)));
}

template <typename T>
void destroy_entity(Entity_Reference<T> reference) {
    void destroy_entity_typed(Generic_Entity_Reference reference, bool compare_type);
    destroy_entity_typed(reference, false);
}
// The untyped form also requires the slot's type to equal the reference's type.
void destroy_entity(Generic_Entity_Reference reference);

void apply_pending_creations();
std::vector<Generic_Entity_Reference> entities_of_type(const Type_Descriptor* type);
template <typename T>
std::vector<Entity_Reference<T>> entities_of_type() {
    std::vector<Entity_Reference<T>> result;
    for (Generic_Entity_Reference g : entities_of_type(TYPE_OF<T>)) result.push_back(typed_reference<T>(g));
    return result;
}

std::vector<Generic_Entity_Reference> find_referrers(Generic_Entity_Reference target, bool owned_only);
// find_referrers (any member counting) for every entity at once: entry i lists
// the entities whose references name slot i with its current generation. The
// inner lists keep their storage between calls.
void index_referrers(std::vector<std::vector<Generic_Entity_Reference>>* by_target);
Generic_Entity_Reference duplicate_entity(Generic_Entity_Reference reference);

World_Snapshot take_world_snapshot();
void restore_world_snapshot(World_Snapshot* snapshot);
// The slots become the given slots; the previous slots and their arrays are dropped.
void replace_world(std::vector<Slot>&& slots);

// Owned arrays inside an entity's data: deep copy and release, driven by descriptors.
void copy_owned_data(const Type_Descriptor* type, void* record);
void free_owned_data(const Type_Descriptor* type, void* record);
void free_slots(std::vector<Slot>* slots);
