/*
 * Converts typed records to and from a line-based text form, driven by runtime type descriptors.
 * Each member not noted as do-not-serialize becomes one "name = value" line. Entity text adds an
 * "id|gen" line and a "TYPE(name)" line, and it encodes asset handles as A(name) and entity
 * references as E(id,gen). Reading finds members by name, clamps integers, resolves asset names
 * through the by-name loaders, and rebuilds a vector of slots indexed by entity id. Every value
 * moves through memcpy, so member offsets need no particular alignment.
 */
#include "assets/entity_text.h"

#include "entity/world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/log.h"
#include "assets/asset_registry.h"
#include "core/text_scan.h"

namespace {

// Selects what write_value emits. Entity output leaves bools and strings empty but writes assets
// and references; Record output does the opposite. Numbers, brushes and plain structs are written
// by both.
enum class Writer { Entity, Record };

// memcpy is used rather than a pointer cast, so any member offset can be read without alignment or
// aliasing concerns; store does the same for writes.
template <typename T>
T load(const u8* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T>
void store(u8* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

// The size picks the width, and any size other than 1, 2 or 4 is treated as 8 bytes.
void write_integer(std::string* out, const Type_Descriptor* t, const u8* at) {
    if (t->is_signed) {
        switch (t->size) {
            case 1: append_integer(out, load<s8>(at)); return;
            case 2: append_integer(out, load<s16>(at)); return;
            case 4: append_integer(out, load<s32>(at)); return;
            default: append_integer(out, load<s64>(at)); return;
        }
    }
    switch (t->size) {
        case 1: append_unsigned(out, load<u8>(at)); return;
        case 2: append_unsigned(out, load<u16>(at)); return;
        case 4: append_unsigned(out, load<u32>(at)); return;
        default: append_unsigned(out, load<u64>(at)); return;
    }
}

void write_float(std::string* out, const Type_Descriptor* t, const u8* at) {
    // A 4-byte float is widened to f64, so both sizes go through the same append_float.
    append_float(out, t->size == 4 ? f64(load<f32>(at)) : load<f64>(at));
}

// Integer and float members of a plain struct, flattened, separated by one blank.
void write_plain_numbers(std::string* out, const Type_Descriptor* type, const u8* record, bool* first) {
    // Bools, strings and other kinds are skipped, and nested structs recurse while sharing one
    // first flag. For example, a struct holding a two-float struct and an int writes three numbers
    // separated by single blanks on one line.
    for (const Type_Member& member : type->members) {
        const u8* at = record + member.offset;
        const Type_Descriptor* t = member.type;
        if (t->kind == Type_Kind::Integer || t->kind == Type_Kind::Float) {
            if (!*first) out->push_back(' ');
            *first = false;
            if (t->kind == Type_Kind::Integer) write_integer(out, t, at);
            else write_float(out, t, at);
        } else if (t->kind == Type_Kind::Struct) {
            write_plain_numbers(out, t, at, first);
        }
    }
}

void write_value(std::string* out, const Type_Descriptor* t, const u8* at, Writer writer) {
    switch (t->kind) {
        case Type_Kind::Integer: write_integer(out, t, at); return;
        case Type_Kind::Float: write_float(out, t, at); return;
        case Type_Kind::Bool:
            if (writer == Writer::Record) out->append(load<bool>(at) ? "true" : "false");
            return;
        case Type_Kind::String:
            if (writer == Writer::Record) out->append(*reinterpret_cast<const std::string*>(at));
            return;
        case Type_Kind::Pointer:
            // A pointer member is written only when it points to a Brush, and a null brush pointer
            // gives an empty value.
            if (t->target && t->target->special == Type_Special::Brush) {
                const Brush* brush = load<const Brush*>(at);
                if (brush) write_brush_text(out, *brush);
            }
            return;
        case Type_Kind::Struct:
            switch (t->special) {
                case Type_Special::Brush: write_brush_text(out, *reinterpret_cast<const Brush*>(at)); return;
                case Type_Special::Asset:
                    // The handle becomes A(name) through the registry's reverse lookup, so an
                    // unregistered handle is written as A(missing).
                    if (writer == Writer::Entity) {
                        out->append("A(");
                        out->append(asset_name(load<Generic_Asset>(at)));
                        out->push_back(')');
                    }
                    return;
                case Type_Special::Entity_Reference:
                case Type_Special::Generic_Entity_Reference:
                    // Both reference kinds are read through the Generic_Entity_Reference layout to
                    // get id and gen.
                    if (writer == Writer::Entity) {
                        Generic_Entity_Reference reference = load<Generic_Entity_Reference>(at);
                        out->append("E(");
                        append_unsigned(out, reference.id);
                        out->push_back(',');
                        append_unsigned(out, reference.gen);
                        out->push_back(')');
                    }
                    return;
                case Type_Special::None:
                    // A struct that is neither special nor plain is written as an empty value.
                    if (is_plain_struct(t)) {
                        bool first = true;
                        write_plain_numbers(out, t, at, &first);
                    }
                    return;
            }
            return;
        default: return;
    }
}

void write_fields(std::string* out, const Type_Descriptor* type, const u8* record, Writer writer) {
    for (const Type_Member& member : type->members) {
        // Each kept member produces a line even when its value is empty; for example, a string in
        // entity output gives "name = ".
        if (member_has_note(member, NOTE_DONT_SERIALIZE)) continue;
        out->append(member.name);
        out->append(" = ");
        write_value(out, member.type, record + member.offset, writer);
        out->push_back('\n');
    }
}

// Reading -------------------------------------------------------------------

void read_integer(Text_Cursor* cursor, const Type_Descriptor* t, u8* at) {
    // Values beyond the member's range are clamped to it.
    if (t->is_signed) {
        s64 value = 0;
        if (!scan_s64(cursor, &value)) value = 0;
        switch (t->size) {
            // For example, 300 read into an s8 stores 127, and -200 stores -128. A failed scan
            // stores 0 rather than leaving the member unchanged.
            case 1: store<s8>(at, s8(std::clamp<s64>(value, INT8_MIN, INT8_MAX))); return;
            case 2: store<s16>(at, s16(std::clamp<s64>(value, INT16_MIN, INT16_MAX))); return;
            case 4: store<s32>(at, s32(std::clamp<s64>(value, INT32_MIN, INT32_MAX))); return;
            // An 8-byte value is stored as scanned, with no clamp.
            default: store<s64>(at, value); return;
        }
    }
    u64 value = 0;
    if (!scan_u64(cursor, &value)) value = 0;
    switch (t->size) {
        // For example, 70000 read into a u16 stores 65535.
        case 1: store<u8>(at, u8(std::min<u64>(value, UINT8_MAX))); return;
        case 2: store<u16>(at, u16(std::min<u64>(value, UINT16_MAX))); return;
        case 4: store<u32>(at, u32(std::min<u64>(value, UINT32_MAX))); return;
        default: store<u64>(at, value); return;
    }
}

void read_float(Text_Cursor* cursor, const Type_Descriptor* t, u8* at) {
    f64 value = 0;
    if (!scan_f64(cursor, &value)) value = 0;
    // A 4-byte member takes the value rounded to f32.
    if (t->size == 4) store<f32>(at, f32(value));
    else store<f64>(at, value);
}

// Consumes numbers in the same flattened member order that write_plain_numbers produces, scanning
// once per number member. The two functions must therefore walk the members identically.
void read_plain_numbers(Text_Cursor* cursor, const Type_Descriptor* type, u8* record) {
    for (const Type_Member& member : type->members) {
        u8* at = record + member.offset;
        const Type_Descriptor* t = member.type;
        if (t->kind == Type_Kind::Integer) read_integer(cursor, t, at);
        else if (t->kind == Type_Kind::Float) read_float(cursor, t, at);
        else if (t->kind == Type_Kind::Struct) read_plain_numbers(cursor, t, at);
    }
}

void read_entity_reference(std::string_view value, const Type_Descriptor* t, u8* at) {
    Text_Cursor cursor(value);
    u64 id = 0, gen = 0;
    // Matches the E(id,gen) form that write_value produces: first the two characters "E(", then
    // the comma. For example, "E(12,3)" gives id 12 and gen 3, and the closing parenthesis is left
    // unread.
    bool ok = scan_step(&cursor, 2) && scan_u64(&cursor, &id);
    ok = ok && scan_step(&cursor, 1) && scan_u64(&cursor, &gen);
    // On a parse failure the member keeps its previous reference.
    if (!ok) {
        log_error("   -> could not parse Entity_Reference");
        return;
    }
    // Loading the current value first keeps the reference's other fields. Its type is replaced
    // only when the descriptor names a target.
    Generic_Entity_Reference reference = load<Generic_Entity_Reference>(at);
    if (t->target) reference.type = t->target;
    reference.id = id;
    reference.gen = gen;
    store(at, reference);
}

void read_asset(std::string_view value, const Type_Descriptor* t, u8* at) {
    Text_Cursor cursor(value);
    // Mirrors A(name): two characters are stepped over, and the name runs to ")" or, when there is
    // none, to the end of the value.
    scan_step(&cursor, 2);
    bool found = false;
    std::string_view name = scan_until(&cursor, ')', &found);
    if (!found) name = cursor.rest();
    Generic_Asset handle;
    switch (t->asset_type) {
        case Asset_Type::Mesh: handle = load_mesh(name); break;
        case Asset_Type::Texture: handle = load_texture(name); break;
        case Asset_Type::Audio_Clip: handle = load_audio_clip(name); break;
        case Asset_Type::Material: handle = load_material(name); break;
        // An unsupported asset kind logs and then stores the default handle, which is the invalid
        // one.
        default: log_error("Don't know how to deserialize asset type %", asset_type_name(t->asset_type)); break;
    }
    store(at, handle);
}

void read_value(std::string_view value, const Type_Descriptor* t, u8* at) {
    Text_Cursor cursor(value);
    switch (t->kind) {
        case Type_Kind::Integer: read_integer(&cursor, t, at); return;
        case Type_Kind::Float: read_float(&cursor, t, at); return;
        case Type_Kind::Bool:
            // Any value starting with "true" or "false" is accepted. Anything else leaves the
            // member unchanged.
            if (starts_with(value, "true")) store<bool>(at, true);
            else if (starts_with(value, "false")) store<bool>(at, false);
            return;
        // A string takes the rest of its line verbatim, inner blanks included; read_fields has
        // already skipped the blanks after "=".
        case Type_Kind::String: *reinterpret_cast<std::string*>(at) = std::string(value); return;
        case Type_Kind::Pointer:
            if (t->target && t->target->special == Type_Special::Brush) {
                Brush* brush = load<Brush*>(at);
                if (brush) read_brush_text(value, brush);
            }
            return;
        case Type_Kind::Struct:
            switch (t->special) {
                case Type_Special::Brush: read_brush_text(value, reinterpret_cast<Brush*>(at)); return;
                case Type_Special::Asset: read_asset(value, t, at); return;
                case Type_Special::Entity_Reference:
                case Type_Special::Generic_Entity_Reference: read_entity_reference(value, t, at); return;
                case Type_Special::None:
                    if (!is_plain_struct(t)) return;
                    // Each number is read from the same value text in member order.
                    read_plain_numbers(&cursor, t, at);
                    if (t == &TYPE_Quaternion) {
                        // An all-zero rotation reads as no rotation. A half turn also has
                        // w = 0 and must keep its axis.
                        Quaternion q = load<Quaternion>(at);
                        bool all_zero = q.x == 0 && q.y == 0 && q.z == 0 && q.w == 0;
                        if (all_zero || std::isnan(q.w)) store(at, Quaternion{0, 0, 0, 1});
                    }
                    return;
            }
            return;
        default: return;
    }
}

// Parses lines of the form "name = value". The name is everything before the first blank, blanks
// on both sides of the required "=" are skipped, and the value runs to the line end. For example,
// "speed = 4.5" gives member speed the text "4.5".
void read_fields(std::string_view text, const Type_Descriptor* type, u8* record) {
    Text_Cursor cursor(text);
    while (true) {
        bool found = false;
        std::string_view name = scan_until(&cursor, ' ', &found);
        // With no blank left there is no further field, so trailing text without a blank is
        // ignored.
        if (!found) return;
        const Type_Member* member = find_member(type, name);
        while (!cursor.done() && *cursor.at == ' ') cursor.at += 1;
        if (cursor.done()) return;
        if (*cursor.at != '=') {
            log_error("   -> expected \"=\" as a separating character in field list");
            // Without "=", one character is skipped and scanning resumes at the next blank. The
            // rest of the bad line may then be read as another field name.
            cursor.at += 1;
            continue;
        }
        cursor.at += 1;
        while (!cursor.done() && *cursor.at == ' ') cursor.at += 1;
        std::string_view value = scan_until(&cursor, '\n', &found);
        if (!found) cursor.at = cursor.end;  // no line end: the value is empty
        // Unknown names and do-not-serialize members are consumed but not stored, so text with
        // extra or removed fields still loads.
        if (!member) log_error("   -> skipping field \"%\" because is not present in the struct!", name);
        else if (!member_has_note(*member, NOTE_DONT_SERIALIZE)) read_value(value, member->type, record + member->offset);
        // Steps past the newline only when one ended the value.
        if (found) cursor.at += 1;
    }
}

// Returns the part after the last "/" and before the last "."; for example, "levels/a/12.entity"
// gives "12". It is used only in error messages.
std::string_view base_name(std::string_view path) {
    size_t slash = path.find_last_of('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    size_t dot = path.find_last_of('.');
    if (dot != std::string_view::npos) path = path.substr(0, dot);
    return path;
}

}  // namespace

// Output is the header "id|gen", then "TYPE(name)", then one line per field. For example, id 7 and
// gen 2 of a type named Door start with "7|2\nTYPE(Door)\n". Nothing is appended when the slot has
// no type.
bool write_entity_text(std::string* out, u64 id, const Slot& slot) {
    if (!slot.data.type) {
        log_error("Trying to write entity with no type, this is not supported.");
        return false;
    }
    append_unsigned(out, id);
    out->push_back('|');
    append_unsigned(out, slot.gen);
    out->append("\nTYPE(");
    out->append(slot.data.type->name);
    out->append(")\n");
    write_fields(out, slot.data.type, reinterpret_cast<const u8*>(&slot.data.data), Writer::Entity);
    return true;
}

std::string write_entity_text(u64 id, const Slot& slot) {
    std::string out;
    write_entity_text(&out, id, slot);
    return out;
}

// Record text has no header, only the field lines that read_record_text reads back.
void write_record_text(std::string* out, const Type_Descriptor* type, const void* record) {
    write_fields(out, type, static_cast<const u8*>(record), Writer::Record);
}

std::string write_record_text(const Type_Descriptor* type, const void* record) {
    std::string out;
    write_record_text(&out, type, record);
    return out;
}

// Fields absent from the text keep whatever the record already holds.
void read_record_text(std::string_view text, const Type_Descriptor* type, void* record) {
    read_fields(text, type, static_cast<u8*>(record));
}

// Each file holds one entity, and the result is indexed by id with default slots filling the gaps.
// For example, files with ids 0 and 5 give six slots, four of them unoccupied.
std::vector<Slot> read_entities(const std::vector<Serialized_Entity>& files) {
    std::vector<Slot> slots;
    for (const Serialized_Entity& file : files) {
        Text_Cursor cursor(file.data);
        s64 id = 0;
        u64 gen = 0;
        // Negative ids and ids above MAX_READ_ENTITY_ID reject the file, which also bounds the
        // resize below.
        if (!scan_s64(&cursor, &id) || id < 0 || id > MAX_READ_ENTITY_ID) {
            log_error(" - invalid entity file \"%\"!", base_name(file.name));
            continue;
        }
        scan_step(&cursor, 1);
        scan_u64(&cursor, &gen);
        scan_step(&cursor, 1);
        bool found = false;
        std::string_view tag = scan_until(&cursor, '(', &found);
        // A header without the TYPE( tag skips the whole file.
        if (!found || tag != "TYPE") {
            log_error(" - invalid entity file \"%\"!", base_name(file.name));
            continue;
        }
        cursor.at += 1;
        std::string_view type_name = scan_until(&cursor, ')', &found);
        if (!found) type_name = cursor.rest();
        // Only types known to find_level_entity_type are accepted; any other skips the file.
        const Type_Descriptor* type = find_level_entity_type(type_name);
        if (!type) {
            log_error(" - unknown entity type \"%\"!\n", type_name);
            continue;
        }
        if (slots.size() < u64(id) + 1) slots.resize(u64(id) + 1);
        Slot& slot = slots[u64(id)];
        if (slot.occupied && slot.data.type) free_owned_data(slot.data.type, &slot.data.data);  // a second file with this id
        // The slot is reset before it is filled, so a later file with the same id replaces the
        // earlier entity entirely.
        slot = Slot{};
        slot.occupied = true;
        slot.gen = gen;
        slot.data.type = type;
        // The record is initialised before its fields are read, so members missing from the file
        // keep their defaults.
        initialize_record(type, &slot.data.data);
        // Steps over the ")" and the line end that write_entity_text puts before the first field
        // line.
        scan_step(&cursor, 2);
        read_fields(cursor.rest(), type, reinterpret_cast<u8*>(&slot.data.data));
    }
    return slots;
}
