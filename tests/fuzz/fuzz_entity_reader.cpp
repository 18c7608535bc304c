// Entity files of any bytes: the reader must stay inside its text and keep every
// brush's planes and colours paired.
#include <cstdlib>
#include <string>

#include "core/log.h"
#include "assets/entity_text.h"
#include "entity/world.h"

static void quiet(std::string_view, const Log_Info&, void*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    set_process_logger(quiet, nullptr);
    // Two files from one input, split at the first NUL, so duplicate ids are reached.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    size_t split = bytes.find('\0');
    std::string first = bytes.substr(0, split);
    std::string second = split == std::string::npos ? std::string() : bytes.substr(split + 1);
    std::vector<Slot> slots = read_entities({{"levels/fuzz/a.txt", first}, {"levels/fuzz/b.txt", second}});
    std::string written;
    for (u64 id = 0; id < slots.size(); id += 1) {
        if (!slots[id].occupied) continue;
        if (slots[id].data.type == &TYPE_Brush_Entity) {
            const Brush& brush = reinterpret_cast<Brush_Entity*>(&slots[id].data.data)->brush;
            if (brush.planes.count != brush.colors.count) std::abort();
        }
        write_entity_text(&written, id, slots[id]);
    }
    free_slots(&slots);
    return 0;
}
