// Packed regions of any bytes: refused or parsed, never read outside.
#include <span>

#include "core/log.h"
#include "platform/package.h"

static void quiet(std::string_view, const Log_Info&, void*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    set_process_logger(quiet, nullptr);
    Packed_File_Table table;
    parse_packed_region(std::span<const u8>(data, size), &table, false);
    size_t total = 0;
    for (const auto& [name, bytes] : table.files)
        for (char c : bytes) total += u8(c);
    (void)total;
    return 0;
}
