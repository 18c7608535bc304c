#include "editor/group_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "assets/entity_text.h"
#include "editor/entity_groups.h"

namespace {

// Pasted text is outside input: bounded before anything is parsed.
constexpr size_t MAX_PASTE_BYTES = 16u << 20;
constexpr size_t MAX_PASTE_ENTITIES = 20000;

bool all_digits(std::string_view text) {
    if (text.empty() || text.size() > 18) return false;  // 18 digits always fit
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

u64 digits_value(std::string_view text) {
    u64 value = 0;
    for (char c : text) value = value * 10 + u64(c - '0');
    return value;
}

// "ID|GEN": the first line of an entity file.
bool is_entity_header(std::string_view line) {
    size_t bar = line.find('|');
    return bar != std::string_view::npos && all_digits(line.substr(0, bar)) && all_digits(line.substr(bar + 1));
}

std::string_view trim_line(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    return line;
}

// One entity of the text, numbered anew by its place in the text: the ids it came
// with may be anything up to the reader's bound, and the slots read are indexed by id.
struct Text_Entity {
    u64 id_in_text = 0;
    std::string file;  // the entity file with its place as the id
};

// The text cut into one entity file each; false when anything but blanks stands
// before the first header or a header is not followed by its type line.
bool split_entity_files(std::string_view text, std::vector<Text_Entity>* entities) {
    struct Line {
        size_t at, end;
        std::string_view text;
    };
    std::vector<Line> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back({at, end, trim_line(text.substr(at, end - at))});
        at = end + 1;
    }
    for (size_t i = 0; i < lines.size(); i += 1) {
        if (is_entity_header(lines[i].text)) {
            if (i + 1 >= lines.size() || !lines[i + 1].text.starts_with("TYPE(")) return false;
            if (entities->size() >= MAX_PASTE_ENTITIES) return false;
            std::string_view header = lines[i].text;
            size_t bar = header.find('|');
            Text_Entity entity;
            entity.id_in_text = digits_value(header.substr(0, bar));
            entity.file = std::to_string(entities->size()) + std::string(header.substr(bar));
            entities->push_back(std::move(entity));
        } else if (entities->empty()) {
            if (lines[i].text.find_first_not_of(" \t") != std::string_view::npos) return false;
        } else {
            entities->back().file += '\n';
            entities->back().file += text.substr(lines[i].at, lines[i].end - lines[i].at);
        }
    }
    return !entities->empty();
}

u8* member_at(void* record, const Type_Member& member) { return static_cast<u8*>(record) + member.offset; }

bool refers(const Type_Member& member) {
    return member.type->special == Type_Special::Entity_Reference || member.type->special == Type_Special::Generic_Entity_Reference;
}

using Places = std::unordered_map<u64, u64>;  // id in the text -> place in the text

// The slot a reference of the text names, or null when it names nothing of the text.
const Slot* named_slot(const std::vector<Slot>& slots, const Places& places, Generic_Entity_Reference reference, u64* place) {
    auto found = places.find(reference.id);
    if (found == places.end() || found->second >= slots.size()) return nullptr;
    const Slot& slot = slots[found->second];
    if (!slot.occupied || slot.gen != reference.gen) return nullptr;
    *place = found->second;
    return &slot;
}

// The slot that `slot`'s first Transform reference names in the text, with its
// place; null when it has none or names nothing of the text.
const Slot* group_transform_slot(const std::vector<Slot>& slots, const Places& places, const Slot& slot, u64* place) {
    for (const Type_Member& member : slot.data.type->members) {
        if (member.type->special != Type_Special::Entity_Reference || member.type->target != &TYPE_Transform) continue;
        Generic_Entity_Reference reference;
        std::memcpy(&reference, member_at(const_cast<Entity_Data*>(&slot.data.data), member), sizeof reference);
        return named_slot(slots, places, reference, place);
    }
    return nullptr;
}

// Every entity of the text belongs to a group whose Transform is in the text too.
bool complete_groups(const std::vector<Slot>& slots, const Places& places, std::string* why) {
    for (const Slot& slot : slots) {
        if (!slot.occupied || slot.data.type == &TYPE_Transform) continue;
        u64 place = 0;
        const Slot* named = group_transform_slot(slots, places, slot, &place);
        if (!named || named->data.type != &TYPE_Transform) {
            *why = "a " + std::string(slot.data.type->name) + " without its Transform";
            return false;
        }
    }
    return true;
}

}  // namespace

std::string write_groups_text(std::span<const Entity_Reference<Transform>> roots, u64* entity_count) {
    std::string text;
    *entity_count = 0;
    for (Entity_Reference<Transform> root : roots) {
        for (const Generic_Entity_Reference& member : entity_group_members(root)) {
            if (member.id >= world.slots.size() || !world.slots[member.id].occupied) continue;  // not placed yet
            if (!write_entity_text(&text, member.id, world.slots[member.id])) continue;
            if (!text.ends_with('\n')) text += '\n';
            *entity_count += 1;
        }
    }
    return text;
}

bool paste_groups_text(std::string_view text, Vector3 target, f32 grid, Pasted_Groups* out, std::string* why) {
    *out = {};
    if (text.size() > MAX_PASTE_BYTES) {
        *why = "the text is too long";
        return false;
    }
    std::vector<Text_Entity> entities;
    if (!split_entity_files(text, &entities)) {
        *why = "the text is not entity text";
        return false;
    }
    Places places;
    std::vector<Serialized_Entity> files;
    for (size_t place = 0; place < entities.size(); place += 1) {
        if (!places.emplace(entities[place].id_in_text, place).second) {
            *why = "an id stands twice in the text";
            return false;
        }
        files.push_back({"clipboard", entities[place].file});
    }
    std::vector<Slot> slots = read_entities(files);
    struct Release {
        std::vector<Slot>* slots;
        ~Release() { free_slots(slots); }
    } release{&slots};
    size_t read = 0;
    bool has_transform = false;
    for (const Slot& slot : slots) {
        read += slot.occupied ? 1 : 0;
        has_transform = has_transform || (slot.occupied && slot.data.type == &TYPE_Transform);
    }
    if (read != files.size()) {
        *why = "an entity in the text cannot be read";
        return false;
    }
    if (!has_transform) {
        *why = "the text holds no Transform";
        return false;
    }
    if (!complete_groups(slots, places, why)) return false;

    std::vector<Generic_Entity_Reference> made_at(slots.size());  // by place in the text
    Vector3 centre;
    f32 transforms = 0;
    for (size_t place = 0; place < slots.size(); place += 1) {
        Slot& slot = slots[place];
        const Type_Descriptor* type = slot.data.type;
        Generic_Entity_Reference made = create_entity(type);
        void* record = get_entity(made);
        std::memcpy(record, &slot.data.data, type->size);
        copy_owned_data(type, record);  // the text's slots are freed below
        made_at[place] = made;
        out->made.push_back(made);
        if (type == &TYPE_Transform) {
            centre += static_cast<Transform*>(record)->position;
            transforms += 1;
            out->roots.push_back(typed_reference<Transform>(made));
        }
    }
    centre = centre / transforms;
    Vector3 move = target - centre;
    if (grid > 0) move = {std::round(move.x / grid) * grid, std::round(move.y / grid) * grid, std::round(move.z / grid) * grid};
    for (const Generic_Entity_Reference& made : out->made) {
        void* record = get_entity(made);
        for (const Type_Member& member : made.type->members) {
            if (!refers(member)) continue;
            Generic_Entity_Reference value;
            std::memcpy(&value, member_at(record, member), sizeof value);
            u64 place = 0;
            if (named_slot(slots, places, value, &place)) {
                value.id = made_at[place].id;
                value.gen = made_at[place].gen;
            } else {
                value.id = value.gen = INVALID_HANDLE_ID;  // it named something of wherever the text came from
            }
            std::memcpy(member_at(record, member), &value, sizeof value);
        }
        if (made.type == &TYPE_Transform) static_cast<Transform*>(record)->position += move;
    }
    std::vector<bool> represented(slots.size());  // by the place of the group's Transform
    for (size_t place = 0; place < slots.size(); place += 1) {
        if (slots[place].data.type == &TYPE_Transform) continue;
        u64 root = 0;
        group_transform_slot(slots, places, slots[place], &root);  // complete_groups made sure it is there
        if (represented[root]) continue;
        represented[root] = true;
        out->representatives.push_back(made_at[place]);
    }
    return true;
}
