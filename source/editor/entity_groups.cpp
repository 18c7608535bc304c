/*
 * Treats a Transform and every entity that references it as one group. Entities are found by slot
 * index, including ones still pending creation, and an entity's transform is the first Transform
 * reference among its type's members. Duplicating a group copies each member, then rewrites entity
 * references between copies to point at the copies, while references to entities outside the group
 * stay as they were. Deleting a group destroys the referrers and then the root.
 */
#include "editor/entity_groups.h"

#include <cstring>
#include <unordered_map>

#include "core/log.h"

namespace {

// Only entity-reference members whose target type is Transform count.
bool is_transform_reference(const Type_Member& member) {
    return member.type->special == Type_Special::Entity_Reference && member.type->target == &TYPE_Transform;
}

u8* member_at(void* record, const Type_Member& member) { return static_cast<u8*>(record) + member.offset; }

struct Reference_Hash {
    size_t operator()(const Generic_Entity_Reference& r) const {
        // The id is multiplied by a 64-bit odd constant before the generation and the type pointer
        // are mixed in.
        return std::hash<u64>()(r.id * 0x9E3779B97F4A7C15ull ^ r.gen) ^ std::hash<const void*>()(r.type);
    }
};

}  // namespace

Generic_Entity_Reference entity_at_index(u64 index) {
    // A live slot is preferred; otherwise a pending creation with that index is used, taking the
    // slot's generation, or 0 past the end of the slots.
    if (index < world.slots.size()) {
        const Slot& slot = world.slots[index];
        if (slot.occupied && slot.data.type) return {slot.data.type, index, slot.gen};
    }
    for (const Create_Entity& creation : world.pending_creations)
        if (creation.id == index) {
            u64 gen = index < world.slots.size() ? world.slots[index].gen : 0;
            return {creation.storage.type, index, gen};
        }
    // An empty reference means neither a live slot nor a pending creation has that index.
    return {};
}

Entity_Reference<Transform> transform_reference_of(Generic_Entity_Reference entity) {
    void* record = get_entity(entity);
    if (!record || !entity.type) return {};
    // The first Transform reference in member order wins; the bytes are copied out of the raw
    // record.
    for (const Type_Member& member : entity.type->members) {
        if (!is_transform_reference(member)) continue;
        Entity_Reference<Transform> reference;
        std::memcpy(&reference, member_at(record, member), sizeof reference);
        return reference;
    }
    return {};
}

std::vector<Generic_Entity_Reference> group_referrers(Entity_Reference<Transform> root) {
    return find_referrers(root, false);
}

std::vector<Generic_Entity_Reference> entity_group_members(Entity_Reference<Transform> root) {
    std::vector<Generic_Entity_Reference> members;
    if (!get_entity(root)) return members;
    members = group_referrers(root);
    // The root goes last, so the list ends with the transform itself.
    members.push_back(root);
    return members;
}

Entity_Reference<Transform> duplicate_entity_group(Entity_Reference<Transform> root, std::vector<Generic_Entity_Reference>* made_out) {
    if (!get_entity(root)) return {};
    log_message("Duplicating entity group: %|%", root.id, root.gen);
    std::vector<Generic_Entity_Reference> sources = entity_group_members(root);
    std::unordered_map<Generic_Entity_Reference, Generic_Entity_Reference, Reference_Hash> copies;
    copies.reserve(32);
    std::vector<Generic_Entity_Reference> made;
    for (const Generic_Entity_Reference& source : sources) {
        Generic_Entity_Reference copy = duplicate_entity(source);
        // A member that fails to duplicate is left out, so references to it from the copies keep
        // pointing at the original.
        if (!get_entity(copy)) continue;
        copies[source] = copy;
        made.push_back(copy);
    }
    for (const Generic_Entity_Reference& copy : made) {
        void* record = get_entity(copy);
        for (const Type_Member& member : copy.type->members) {
            u8* at = member_at(record, member);
            // Each entity-reference member is read as a Generic_Entity_Reference and rewritten
            // only when it names a copied source; empty and outside references are unchanged.
            if (member.type->special == Type_Special::Entity_Reference) {
                Generic_Entity_Reference value;
                std::memcpy(&value, at, sizeof value);
                auto mapped = copies.find(value);
                if (mapped != copies.end()) std::memcpy(at, &mapped->second, sizeof mapped->second);
            } else if (member.type->special == Type_Special::Brush) {
                // duplicate_entity gave the copy planes of its own; it is built on first use.
                reinterpret_cast<Brush*>(at)->aabb = {};
            }
        }
    }
    // Copies are appended, so made_out keeps whatever it held before.
    if (made_out) made_out->insert(made_out->end(), made.begin(), made.end());
    auto root_copy = copies.find(root);
    // An empty reference is returned when the root itself could not be duplicated.
    return root_copy == copies.end() ? Entity_Reference<Transform>{} : typed_reference<Transform>(root_copy->second);
}

void delete_entity_group(Entity_Reference<Transform> root) {
    if (!get_entity(root)) return;
    // Referrers are destroyed before the root they point at.
    for (const Generic_Entity_Reference& referrer : group_referrers(root)) destroy_entity(referrer);
    destroy_entity(root);
}
