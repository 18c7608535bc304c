/*
 * Treats the selection as entity groups, keyed by the Transform reference each selected index
 * resolves to through transform_reference_of. selected_group_roots walks
 * editor_state.selected_entities in order and keeps each live root once. toggle_group_in_selection
 * removes a whole group or adds the clicked entity, rewriting the selection array in place and
 * updating the primary selection.
 */
#include "editor/selection_groups.h"

#include <algorithm>
#include <span>

#include "core/log.h"
#include "editor/editor_state.h"
#include "editor/entity_groups.h"

namespace {

// A view over the selection array's current elements, with no copy.
std::span<u64> selected_indices() {
    return std::span(editor_state.selected_entities.data, size_t(editor_state.selected_entities.count));
}

// Both id and generation must agree, so a slot reused by another entity does not match.
bool same_reference(Entity_Reference<Transform> a, Entity_Reference<Transform> b) { return a.id == b.id && a.gen == b.gen; }

}  // namespace

std::vector<Entity_Reference<Transform>> selected_group_roots() {
    std::vector<Entity_Reference<Transform>> roots;
    for (u64 index : selected_indices()) {
        Entity_Reference<Transform> root = transform_reference_of(entity_at_index(index));
        // An entity with no live Transform adds no root.
        if (!get_entity(root)) continue;
        // A linear search keeps the first-seen order, so each group appears once, where its first
        // selected member stood.
        if (std::none_of(roots.begin(), roots.end(), [&](auto r) { return same_reference(r, root); })) roots.push_back(root);
    }
    return roots;
}

void toggle_group_in_selection(u64 entity_index) {
    Generic_Entity_Reference entity = entity_at_index(entity_index);
    // An index with no entity behind it leaves the selection unchanged.
    if (!entity.type) return;
    Entity_Reference<Transform> root = transform_reference_of(entity);
    // With no live Transform the entity is its own group, matched by index alone.
    bool has_group = get_entity(root) != nullptr;
    auto in_group = [&](u64 index) {
        return has_group ? same_reference(transform_reference_of(entity_at_index(index)), root) : index == entity_index;
    };
    Array<u64>& selection = editor_state.selected_entities;
    // If any member of the group is selected, the group counts as selected. For example, with
    // selection [3, 7] and 7 in the group of 12, clicking 12 removes 7.
    bool was_selected = std::any_of(selected_indices().begin(), selected_indices().end(), in_group);
    if (was_selected) {
        s64 kept = 0;
        // Compacts in place, keeping the order of the entries outside the group.
        for (s64 i = 0; i < selection.count; i += 1)
            if (!in_group(selection[i])) selection[kept++] = selection[i];
        selection.count = kept;
        // The last remaining entry becomes primary, or 0 when nothing is left.
        editor_state.primary_selected_entity = kept > 0 ? selection[kept - 1] : 0;
        log_message("Deselected % %, % selected", entity.type->name, entity_index, kept);
        return;
    }
    // Only the clicked entity is added; its group follows from it.
    array_add(&selection, entity_index);
    editor_state.primary_selected_entity = entity_index;
    log_message("Selected % %, % selected", entity.type->name, entity_index, selection.count);
}
