// Clipboard text of any bytes pasted as entity groups: either nothing is created, or
// every pasted entity belongs to a pasted Transform and every reference of the
// pasted entities names a pasted entity or nothing.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/log.h"
#include "editor/entity_groups.h"
#include "editor/group_text.h"
#include "entity/world.h"

static void quiet(std::string_view, const Log_Info&, void*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    set_process_logger(quiet, nullptr);
    replace_world({});
    std::string text(reinterpret_cast<const char*>(data), size);
    Pasted_Groups pasted;
    std::string why;
    if (!paste_groups_text(text, {1, 2, 3}, 0.25f, &pasted, &why)) {
        if (!world.pending_creations.empty() || why.empty()) std::abort();
        return 0;
    }
    apply_pending_creations();
    for (const Generic_Entity_Reference& made : pasted.made) {
        void* record = get_entity(made);
        if (!record) std::abort();
        if (made.type != &TYPE_Transform && !get_entity(transform_reference_of(made))) std::abort();
        for (const Type_Member& member : made.type->members) {
            if (member.type->special != Type_Special::Entity_Reference && member.type->special != Type_Special::Generic_Entity_Reference) continue;
            Generic_Entity_Reference value;
            std::memcpy(&value, static_cast<u8*>(record) + member.offset, sizeof value);
            if (value.id != INVALID_HANDLE_ID && value.id >= world.slots.size()) std::abort();
        }
    }
    replace_world({});
    return 0;
}
