#pragma once
// The package of content files packed into the executable at build time, and the
// table through which every loader finds a file by its exact name.
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/types.h"

constexpr u64 PACKAGE_HEADER_SIZE = 16;
constexpr u64 PACKAGE_ENTRY_SIZE = 88;
constexpr u64 PACKAGE_MAX_NAME = 64;

struct Header_Entry {
    u8 name_length = 0;
    u8 name[64] = {};
    u8 padding[7] = {};
    u64 byte_offset = 0;
    u64 size = 0;
};
static_assert(sizeof(Header_Entry) == 88);

struct Packed_File_Table {
    std::unordered_map<std::string, std::string_view> files;  // views point into the packed region
    bool loaded = false;
};

// Builds a table from a packed region, checking that the header and every entry
// lie inside it and that the entries cover the data contiguously; a malformed
// region is reported and yields an empty table.
bool parse_packed_region(std::span<const u8> region, Packed_File_Table* table, bool log_each_file);

// The region linked into this executable.
std::span<const u8> embedded_package_region();
Packed_File_Table* packed_files();

// The bytes of a packed file (not zero-terminated; never freed or changed).
std::string_view find_packed_file(std::string_view name, bool* found);
std::vector<std::string> list_packed_files(std::string_view prefix);
