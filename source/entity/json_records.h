#pragma once
// JSON text read into records through their type descriptors: object keys match
// member names (or the key a "JsonName(key)" note gives), unknown keys are ignored
// and members without a key keep what the record already holds.
#include <string_view>

#include "entity/type_descriptor.h"

inline constexpr std::string_view NOTE_JSON_NAME_PREFIX = "JsonName";

// Fills `record` (already initialised) from `text`. Values that do not fit a member
// are logged and leave the member as it was. False when the text is not one JSON
// value followed only by whitespace, or when the top-level value does not fit `type`.
bool read_json_record(std::string_view text, const Type_Descriptor* type, void* record);
