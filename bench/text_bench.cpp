// Shaping and building the glyph quads of one 60-character debug line, the work
// every on-screen text line costs each frame it is shown.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/log.h"
#include "render/font.h"

namespace {

// Drops every message, so that loading the font for the benchmarks prints nothing into the
// benchmark output.
void quiet(std::string_view, const Log_Info&, void*) {}

const Font& bench_font() {
    // The font is loaded once, on first use, and shared by all three benchmarks. The silent logger
    // is in place only around the load. A failed load aborts, so no timing is ever taken without a
    // font.
    static Font font = [] {
        set_process_logger(quiet, nullptr);
        bool loaded = false;
        Font f = load_font("sharetechmono", &loaded);
        reset_process_logger();
        if (!loaded) std::abort();
        return f;
    }();
    return font;
}

constexpr std::string_view LINE = "Frame:  16.67ms  Average FPS: 59.9  In front of server: 3 ticks";  // 60+ characters

void BM_ShapeLine(benchmark::State& state) {
    const Font& font = bench_font();
    // LINE is longer than 60 characters. Cutting it to 60 gives each benchmark the same fixed
    // length, and the vertex buffers below are sized for 60 glyphs.
    std::string_view line = LINE.substr(0, 60);
    // Only the shaping is timed here; passing the glyph count to DoNotOptimize makes the shaping
    // result count as used.
    for (auto _ : state) benchmark::DoNotOptimize(shaped_glyph_count(shape_text_with_font(font, line)));
}
BENCHMARK(BM_ShapeLine);

void BM_ShapeAndBuildLine(benchmark::State& state) {
    const Font& font = bench_font();
    std::string_view line = LINE.substr(0, 60);
    std::vector<Text_Vertex> vertices(60 * TEXT_VERTICES_PER_GLYPH);
    for (auto _ : state) {
        hb_buffer_t* shaped = shape_text_with_font(font, line);
        Vector2 size = write_text_vertices(font, shaped, 18, vertices.data());
        benchmark::DoNotOptimize(size);
        // ClobberMemory makes the writes into `vertices` count as observable, so the vertex
        // building is not optimised away.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ShapeAndBuildLine);

void BM_BuildLineOnly(benchmark::State& state) {
    const Font& font = bench_font();
    // The line is shaped once, outside the timed loop, so only write_text_vertices is measured.
    // The gap to BM_ShapeAndBuildLine is the cost of shaping.
    hb_buffer_t* shaped = shape_text_with_font(font, LINE.substr(0, 60));
    std::vector<Text_Vertex> vertices(60 * TEXT_VERTICES_PER_GLYPH);
    for (auto _ : state) {
        Vector2 size = write_text_vertices(font, shaped, 18, vertices.data());
        benchmark::DoNotOptimize(size);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BuildLineOnly);

}  // namespace
