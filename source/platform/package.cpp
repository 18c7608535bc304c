/*
 * Indexes the package of files linked into the executable so that loaders can find a file's bytes
 * by its exact name. The region consists of a 16-byte header (data size, then entry count), the
 * file data, and then a table of 88-byte entries. parse_packed_region checks the layout and fills
 * a name-to-view map. The shared table is parsed lazily, on the first call to packed_files, which
 * the find and list functions also go through.
 */
#include "platform/package.h"

#include <cstring>

#include "core/log.h"
#include "core/strings.h"

// These linked-in symbols mark the first byte of the packed region and the byte just past its end.
extern "C" const u8 quillmere_package_start[];
extern "C" const u8 quillmere_package_end[];

namespace {

// memcpy allows a read from any alignment, which the header and entry offsets do not guarantee.
u64 read_u64(const u8* at) {
    u64 value;
    std::memcpy(&value, at, 8);
    return value;
}

Packed_File_Table table;

}  // namespace

std::span<const u8> embedded_package_region() {
    return {quillmere_package_start, size_t(quillmere_package_end - quillmere_package_start)};
}

bool parse_packed_region(std::span<const u8> region, Packed_File_Table* out, bool log_each_file) {
    out->files.clear();
    // The table is marked loaded even when parsing fails, so a malformed region is reported once
    // and not re-parsed on every lookup.
    out->loaded = true;
    auto refuse = [&](std::string_view why) {
        log_error("The packed files are malformed (%); no file is available.", why);
        out->files.clear();
        return false;
    };
    if (region.size() < PACKAGE_HEADER_SIZE) return refuse("region shorter than its header");
    u64 data_size = read_u64(region.data());
    u64 entry_count = read_u64(region.data() + 8);
    u64 available = region.size() - PACKAGE_HEADER_SIZE;
    if (data_size > available) return refuse("data larger than the region");
    // Dividing instead of multiplying avoids overflow from a huge count; for example, with 984
    // bytes after the header and 800 bytes of data, at most 184 / 88 = 2 entries can fit.
    if (entry_count > (available - data_size) / PACKAGE_ENTRY_SIZE) return refuse("entry table outside the region");

    const u8* data = region.data() + PACKAGE_HEADER_SIZE;
    const u8* entries = data + data_size;
    u64 expected_offset = 0;
    for (u64 i = 0; i < entry_count; i += 1) {
        Header_Entry entry;
        std::memcpy(&entry, entries + i * PACKAGE_ENTRY_SIZE, PACKAGE_ENTRY_SIZE);
        if (entry.name_length > PACKAGE_MAX_NAME) return refuse("entry name too long");
        // Every entry must start where the previous one ended, so expected_offset never exceeds
        // data_size and the subtraction cannot wrap.
        if (entry.byte_offset != expected_offset || entry.size > data_size - entry.byte_offset)
            return refuse("entries do not cover the data contiguously");
        expected_offset += entry.size;
        std::string name(reinterpret_cast<const char*>(entry.name), entry.name_length);
        if (log_each_file) log_message(" - loaded file % from exe", name);
        // If two entries share a name, the later one replaces the earlier one in the map.
        out->files[std::move(name)] = std::string_view(reinterpret_cast<const char*>(data + entry.byte_offset), entry.size);
    }
    if (expected_offset != data_size) return refuse("entries do not cover the data contiguously");
    log_message("Loaded % files from exe.", entry_count);
    return true;
}

Packed_File_Table* packed_files() {
    if (!table.loaded) parse_packed_region(embedded_package_region(), &table, true);
    return &table;
}

std::string_view find_packed_file(std::string_view name, bool* found) {
    Packed_File_Table* files = packed_files();
    // The map is keyed by std::string, so each lookup builds a temporary copy of the name.
    auto hit = files->files.find(std::string(name));
    *found = hit != files->files.end();
    return *found ? hit->second : std::string_view{};
}

std::vector<std::string> list_packed_files(std::string_view prefix) {
    std::vector<std::string> names;
    // The names come out in the unordered map's iteration order, not sorted.
    for (const auto& [name, bytes] : packed_files()->files)
        if (starts_with(name, prefix)) names.push_back(name);
    return names;
}
