/*
 * Macros that build Type_Member entries from a member's name, descriptor and byte offset, and a
 * struct Type_Descriptor from a record's name, size, member table and default initializer, so
 * member tables can be written beside their records.
 */
#pragma once
// Shorthands for writing constant member tables next to their records.
#include <cstddef>

#include "entity/type_descriptor.h"

#define QM_MEMBER(Record, member, descriptor) \
    Type_Member { #member, &(descriptor), offsetof(Record, member), {} }
#define QM_MEMBER_NOTED(Record, member, descriptor, notes) \
    Type_Member { #member, &(descriptor), offsetof(Record, member), std::span<const std::string_view>(notes) }

#define QM_STRUCT_DESCRIPTOR(Record, member_table) \
    Type_Descriptor { .name = #Record, .kind = Type_Kind::Struct, .size = sizeof(Record), .members = std::span<const Type_Member>(member_table), .initializer = construct_record<Record> }
