#pragma once
// The field-list text form of records and entity files: one line per member,
// name, " = ", value.
#include <string>
#include <string_view>
#include <vector>

#include "entity/entity_types.h"

struct Serialized_Entity {
    std::string name;  // the file's path, for example "levels/testing/12_0.txt"
    std::string_view data;
};

// Entity ids above this are refused when reading: a bad header must not make the
// reader grow the slot array without bound.
constexpr s64 MAX_READ_ENTITY_ID = (s64(1) << 20) - 1;

// Entity header and field list of an occupied slot; false (and an error) for a
// slot without a type.
bool write_entity_text(std::string* out, u64 id, const Slot& slot);
std::string write_entity_text(u64 id, const Slot& slot);
// Field list of one record: bools as "true"/"false", strings as stored.
void write_record_text(std::string* out, const Type_Descriptor* type, const void* record);
std::string write_record_text(const Type_Descriptor* type, const void* record);

std::vector<Slot> read_entities(const std::vector<Serialized_Entity>& files);
// Applies a field list to a record that already holds its defaults or earlier values.
void read_record_text(std::string_view text, const Type_Descriptor* type, void* record);
