// Parsing and writing a level of 100 000 entities, against one memchr pass over
// the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/log.h"
#include "assets/entity_text.h"
#include "entity/world.h"

namespace {

// One level's text shared by all three benchmarks: texts holds each entity's written text by id,
// files pairs that text with a path built from the id, and bytes sums the text sizes so every
// iteration reports the same byte count.
struct Level_Text {
    std::vector<std::string> texts;
    std::vector<Serialized_Entity> files;
    size_t bytes = 0;
};

const Level_Text& level_text() {
    // A function-local static, so the 100 000 entities are built and written on the first call
    // only and that setup stays out of every benchmark's timed loop.
    static Level_Text level = [] {
        Level_Text out;
        std::vector<Slot> slots(100000);
        for (u64 id = 0; id < slots.size(); id += 1) {
            Slot& slot = slots[id];
            slot.occupied = true;
            // A level's mix: half transforms, the rest meshes and brushes that use them.
            const Type_Descriptor* type = id % 2 == 0 ? &TYPE_Transform : (id % 4 == 1 ? &TYPE_Mesh_Entity : &TYPE_Brush_Entity);
            // Ids cycle in fours: even ids are transforms, id % 4 == 1 meshes and id % 4 == 3
            // brushes, so 50 000 slots are transforms and 25 000 are each of the other two.
            slot.data.type = type;
            initialize_record(type, &slot.data.data);
            if (type == &TYPE_Transform) {
                auto& t = *reinterpret_cast<Transform*>(&slot.data.data);
                t.position = {f32(id % 97) * 0.25f, 1.5f, -f32(id % 13)};
                t.rotation = {0, 0.382683f, 0, 0.92388f};
            } else if (type == &TYPE_Mesh_Entity) {
                auto& m = *reinterpret_cast<Mesh_Entity*>(&slot.data.data);
                // An odd id minus one is even, so each mesh or brush points at the transform just
                // before it; mesh 5, for example, points at transform 4.
                m.transform.id = id - 1;
                m.transform.gen = 0;
                m.color = {1, 0.45f, 0.1f};
            } else {
                auto& b = *reinterpret_cast<Brush_Entity*>(&slot.data.data);
                b.transform.id = id - 1;
                b.transform.gen = 0;
                // Every brush is parsed from the same six-plane text, so all brushes carry the
                // same planes and colors.
                read_brush_text("P(4 0.5 0.5) N(-1 -0 -0) C(0.5 0.5 1 1) P(0 0.5 0.5) N(1 -0 -0) C(0.5 0.5 1 1) "
                                "P(2 1 0.5) N(-0 -1 -0) C(0.5 0.5 1 1) P(2 0 0.5) N(-0 1 -0) C(0.5 0.5 1 1) "
                                "P(2 0.5 1) N(-0 -0 -1) C(0.5 0.5 1 1) P(2 0.5 0) N(-0 -0 1) C(0.5 0.5 1 1)",
                                &b.brush);
            }
        }
        for (u64 id = 0; id < slots.size(); id += 1) {
            out.texts.push_back(write_entity_text(id, slots[id]));
            out.bytes += out.texts.back().size();
        }
        for (u64 id = 0; id < slots.size(); id += 1)
            out.files.push_back({"levels/bench/" + std::to_string(id) + "_0.txt", out.texts[id]});
        free_slots(&slots);
        return out;
    }();
    return level;
}

void BM_ReadEntities(benchmark::State& state) {
    const Level_Text& level = level_text();
    for (auto _ : state) {
        // Each iteration reads all 100 000 files into fresh slots and frees them, so the freeing
        // is timed too.
        std::vector<Slot> slots = read_entities(level.files);
        benchmark::DoNotOptimize(slots.data());
        free_slots(&slots);
    }
    state.SetBytesProcessed(s64(state.iterations()) * s64(level.bytes));
}

void BM_WriteEntities(benchmark::State& state) {
    const Level_Text& level = level_text();
    // The slots are read once, outside the loop, so only the writing is timed.
    std::vector<Slot> slots = read_entities(level.files);
    std::string out;
    for (auto _ : state) {
        out.clear();
        // All entities are appended into one string that is cleared each iteration, rather than
        // one string per entity as in the setup.
        for (u64 id = 0; id < slots.size(); id += 1) write_entity_text(&out, id, slots[id]);
        benchmark::DoNotOptimize(out.data());
    }
    free_slots(&slots);
    state.SetBytesProcessed(s64(state.iterations()) * s64(level.bytes));
}

void BM_MemchrBaseline(benchmark::State& state) {
    const Level_Text& level = level_text();
    for (auto _ : state) {
        size_t lines = 0;
        for (const std::string& text : level.texts) {
            const char* at = text.data();
            const char* end = at + text.size();
            // memchr returns null once no newline is left in the rest of the text, which ends the
            // loop; stepping past each newline it finds makes the next search start after it.
            while ((at = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at))))) {
                lines += 1;
                at += 1;
            }
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(s64(state.iterations()) * s64(level.bytes));
}

}  // namespace

BENCHMARK(BM_ReadEntities)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteEntities)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrBaseline)->Unit(benchmark::kMillisecond);
